// SPDX-License-Identifier: GPL-3.0-or-later
#include "ports/portpanel.h"

#include "files/commsettings.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QPushButton>

namespace app {

namespace {

// The operator's texts, translated in one context; the Chinese is the source text.
struct Text {
    Q_DECLARE_TR_FUNCTIONS(PortPanel)
};

QString lineSettings(qint16 baudRate)
{
    return QString::number(baudRate) + QStringLiteral(",N,8,1");
}

} // namespace

PortPanel::PortPanel(const kit::FormContext &ctx, QObject *parent) : QObject(parent), ctx_(ctx)
{
    // activated, not currentIndexChanged: picking the same entry again is how a technician
    // reopens the port after replugging the adapter.
    connect(portList(), &QComboBox::activated, this, &PortPanel::portSelected);
    connect(kit::control<QPushButton>(ctx_.form, QStringLiteral("cmdCom")), &QPushButton::clicked,
            this, &PortPanel::saveSettings);
    connect(ctx_.port, &rtu::SerialComm::portLost, this, [this](const QString &reason) {
        failures_.insert(ctx_.port->commPort(), reason);
        refreshToolTips();
    });
}

QComboBox *PortPanel::portList() const
{
    return kit::control<QComboBox>(ctx_.form, QStringLiteral("Combo1"));
}

void PortPanel::configureAtStartup()
{
    rtu::SerialComm &port = *ctx_.port;
    port.setCommPort(ctx_.state->PortNumber);
    port.prepareForReplies();
    port.setSettings(lineSettings(ctx_.state->BaudRate));
    refreshToolTips();
}

void PortPanel::selectPortEntry(int index)
{
    // Setting the index raises no activated: the action runs here, once.
    portList()->setCurrentIndex(index);
    portSelected(index);
}

void PortPanel::OpenOnComm()
{
    ctx_.port->setRThreshold(1);
    ctx_.port->setInputMode(1);
}

bool PortPanel::portStillOpen()
{
    if (!ctx_.port->portOpen())
        return false;
    ctx_.prompt->show(Text::tr("系统信息"), Text::tr("所选的串行端口已被其他设备所使用!"),
                      kit::PromptIcon::Exclamation);
    return true;
}

// A port that does not open stays closed without a message; the reason goes to the tooltip
// and the next request shows the closed port.
void PortPanel::openAndRemember()
{
    ctx_.port->setPortOpen(true);
    if (ctx_.port->portOpen())
        failures_.remove(ctx_.port->commPort());
    else
        failures_.insert(ctx_.port->commPort(), Text::tr("打开失败：%1").arg(ctx_.port->lastOpenError()));
    OpenOnComm();
    ctx_.state->PortOk = true;
    refreshToolTips();
}

void PortPanel::portSelected(int index)
{
    ctx_.port->setPortOpen(false);
    // A refused number (no entry) leaves the previous one in place.
    ctx_.port->setCommPort(index + 1);
    if (portStillOpen())
        return;
    openAndRemember();
}

void PortPanel::saveSettings()
{
    ctx_.port->setPortOpen(false);
    ctx_.port->setCommPort(portList()->currentIndex() + 1);
    ctx_.state->PortNumber = qint16(ctx_.port->commPort());

    auto *baudList = kit::control<QComboBox>(ctx_.form, QStringLiteral("Combo2"));
    const int baudEntry = baudList->currentIndex() < 0 ? 0 : baudList->currentIndex();
    ctx_.state->BaudRate = qint16(baudList->itemText(baudEntry).toInt());
    ctx_.port->setSettings(lineSettings(ctx_.state->BaudRate));

    if (portStillOpen())
        return;
    openAndRemember();

    const QString file = ctx_.files.settingsPath(QStringLiteral("comm.set"));
    if (!rtu::writeCommSettings(file, rtu::CommSettings{ctx_.state->PortNumber, ctx_.state->BaudRate})) {
        ctx_.prompt->show(Text::tr("系统出错提示"),
                          Text::tr("串口设置保存失败，无法写入文件comm.set，请检查程序目录"),
                          kit::PromptIcon::Warning);
        return;
    }
    ctx_.prompt->show(Text::tr("系统提示"), Text::tr("串口设置保存成功"));
}

QString PortPanel::entryToolTip(int index) const
{
    const int n = index + 1;
    QString tip = Text::tr("打开设备 %1").arg(ctx_.port->deviceNameFor(n));
    const QString failure = failures_.value(n);
    if (!failure.isEmpty())
        tip += QLatin1Char('\n') + failure;
    return tip;
}

void PortPanel::showLinkEvent(const rtu::LinkEvent &event)
{
    if (event.kind != rtu::LinkEvent::Kind::Reconnected)
        return;
    failures_.remove(event.port);
    refreshToolTips();
}

void PortPanel::refreshToolTips()
{
    QComboBox *list = portList();
    for (int entry = 0; entry < list->count(); ++entry)
        list->setItemData(entry, entryToolTip(entry), Qt::ToolTipRole);
    // The closed list shows the port in use.
    list->setToolTip(entryToolTip(ctx_.port->commPort() - 1));
}

} // namespace app
