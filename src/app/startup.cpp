// SPDX-License-Identifier: GPL-3.0-or-later
// The start-up sequence of the main window.
#include "app/mainwindow.h"

#include "accounts/accounts.h"
#include "ports/linktools.h"
#include "accounts/userspanel.h"
#include "files/commsettings.h"
#include "files/regularfile.h"
#include "ports/portpanel.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>

namespace app {

namespace {

// The operator's texts, translated in one context; the Chinese is the source text.
struct Text {
    Q_DECLARE_TR_FUNCTIONS(frmMain)
};

// A FIFO, a device or a socket in a settings file's place is named before the start-up fails;
// a missing or unreadable one (a folder in its place among them) fails with the login window's
// one box, as it always did.
void sayRefused(kit::Prompt *prompt, const QString &path, const QString &refused)
{
    const rtu::FileKind kind = rtu::fileKindAt(path);
    const bool special = kind == rtu::FileKind::Fifo || kind == rtu::FileKind::Device || kind == rtu::FileKind::Socket;
    if (prompt && special && !refused.isEmpty())
        prompt->show(Text::tr("系统提示"), refused + Text::tr("，未读取"), kit::PromptIcon::Warning);
}

void setBox(QWidget *form, const QString &name, qint16 value)
{
    kit::control<QLineEdit>(form, name)->setText(QString::number(value));
}

void fillSettingBoxes(QWidget *form, const rtu::ModuleSettings &module)
{
    for (const char *name : {"txtStationID", "txtObjStationID", "txtSetID(0)", "txtSta",
                             "txtDoADDress"})
        setBox(form, QString::fromLatin1(name), module.DefaultAddress);
    setBox(form, QStringLiteral("txtChnnelNum"), module.ChannelCount);
    setBox(form, QStringLiteral("txtMaxofSensor"), module.MaxSensors);
    setBox(form, QStringLiteral("txtModuleNum"), module.ModuleCount);
    setBox(form, QStringLiteral("txtDataLength"), module.MaxSensors);
    // A single-channel module has only channel 1; otherwise the boxes keep their "01".
    if (module.ChannelCount == 1) {
        kit::control<QLineEdit>(form, QStringLiteral("txtObjChnid"))->setText(QStringLiteral("1"));
        kit::control<QLineEdit>(form, QStringLiteral("txtChnId"))->setText(QStringLiteral("1"));
    }
}

// An entry is selected only when its number equals the rate; a rate the list does not offer
// leaves the list as it stands (the port still runs at that rate).
void selectBaudEntry(QComboBox *combo, qint16 baudRate)
{
    for (int entry = 0; entry < qMin(2, combo->count()); ++entry) {
        bool ok = false;
        if (combo->itemText(entry).toInt(&ok) == baudRate && ok)
            combo->setCurrentIndex(entry);
    }
}

// Only "COM1" to "COM16" are searched; a higher port number selects nothing.
int portEntry(const QComboBox *combo, qint16 portNumber)
{
    const QString wanted = QStringLiteral("COM%1").arg(portNumber);
    for (int entry = 0; entry < qMin(16, combo->count()); ++entry) {
        if (combo->itemText(entry) == wanted)
            return entry;
    }
    return -1;
}

} // namespace

bool MainWindow::startUp()
{
    QString refused;
    const QString commPath = ctx_.files.settingsPath(QStringLiteral("comm.set"));
    const auto comm = rtu::readCommSettings(commPath, &refused);
    sayRefused(ctx_.prompt, commPath, refused);
    if (!comm)
        return false;
    state_.PortNumber = comm->PortNumber;
    state_.BaudRate = comm->BaudRate;

    const QString modulePath = ctx_.files.settingsPath(QStringLiteral("ModSet.set"));
    const auto module = rtu::readModuleSettings(modulePath, &refused);
    sayRefused(ctx_.prompt, modulePath, refused);
    if (!module)
        return false;
    module_ = *module;

    fillSettingBoxes(this, module_);
    portPanel_->configureAtStartup();
    selectBaudEntry(kit::control<QComboBox>(this, QStringLiteral("Combo2")), state_.BaudRate);
    const int entry = portEntry(kit::control<QComboBox>(this, QStringLiteral("Combo1")), state_.PortNumber);
    if (entry >= 0)
        portPanel_->selectPortEntry(entry);

    // login.set was read by the login window a moment ago; should it have become unreadable
    // since, the table it gave stays.
    readUserStore(ctx_.files.settingsPath(kLoginFile), users_);
    usersPanel_->fillUserList();
    state_.PortOk = true;
    linkTools_->refreshStatus();
    return true;
}

} // namespace app
