// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/mainwindow.h"

#include "acquisition/acquisitionpanel.h"
#include "acquisition/readingsrecorder.h"
#include "address/addresspanel.h"
#include "kit/filedialog.h"
#include "ports/linktools.h"
#include "kit/messageprompt.h"
#include "app/mainwindowlayout.h"
#include "app/modulesettingspanel.h"
#include "monitor/monitorplace.h"
#include "monitor/monitorwindow.h"
#include "accounts/userspanel.h"
#include "ports/portpanel.h"
#include "trend/trendwindow.h"
#include "mscomm/waitms.h"
#include "serials/serialspanel.h"

#include <QAction>
#include <QCloseEvent>
#include <QFileInfo>
#include <QCoreApplication>
#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>

namespace app {

namespace {

// The menu's texts, translated in the context of the other tool actions.
struct Text {
    Q_DECLARE_TR_FUNCTIONS(mnuTools)
};

} // namespace

MainWindow::MainWindow(const rtu::FileLayout &files, UserTable &users, kit::CommonDialog *dialog,
                       QWidget *parent)
    : MainWindow(files, nullptr, users, dialog, parent, true)
{
}

MainWindow::MainWindow(const rtu::FileLayout &files, kit::Prompt &prompt, UserTable &users,
                       kit::CommonDialog *dialog, QWidget *parent)
    : MainWindow(files, &prompt, users, dialog, parent, true)
{
}

MainWindow::MainWindow(const rtu::FileLayout &files, kit::Prompt *prompt, UserTable &users,
                       kit::CommonDialog *dialog, QWidget *parent, bool)
    : QWidget(parent), users_(users)
{
    setObjectName(QStringLiteral("frmMain"));
    if (!prompt) {
        ownPrompt_ = std::make_unique<kit::MessagePrompt>(this);
        prompt = ownPrompt_.get();
    }
    buildMainWindowControls(this);

    port_ = new rtu::SerialComm(this);
    port_->setObjectName(QStringLiteral("MSComm1"));
    port_->setFiles(files);
    dispatcher_ = new rtu::ReplyDispatcher(*port_, state_, this);
    connect(port_, &rtu::SerialComm::OnComm, dispatcher_, &rtu::ReplyDispatcher::onComm);
    road_ = new rtu::Road(*port_, state_, this);
    road_->setObjectName(QStringLiteral("road"));
    road_->showCommand = [this](const QString &text) {
        kit::control<QLineEdit>(this, QStringLiteral("txtCommand"))->setText(text);
    };
    road_->showPortImage = [this](bool open) {
        kit::bringToFront(this, open ? QStringLiteral("imgConnected") : QStringLiteral("imgNotConnected"));
    };

    realDialog_ = !dialog;
    if (!dialog)
        dialog = new kit::FileDialog(this);
    dialog->setParent(this);
    dialog->setObjectName(QStringLiteral("CommonDialog1"));

    ctx_ = kit::FormContext{this, port_, dispatcher_, road_, &state_, &module_, prompt, dialog, files};

    dispatcher_->showStateText = [this](const QString &text) {
        kit::control<QPlainTextEdit>(this, QStringLiteral("txtState"))->setPlainText(text);
    };
    dispatcher_->showConnected = [this] { kit::bringToFront(this, QStringLiteral("imgConnected")); };

    portPanel_ = new PortPanel(ctx_, this);
    acquisition_ = new acquisition::AcquisitionPanel(ctx_, this);
    serials_ = new serials::SerialsPanel(ctx_, this);
    address_ = new address::AddressPanel(ctx_, this);
    moduleSettingsPanel_ = new ModuleSettingsPanel(ctx_, users_, this);
    usersPanel_ = new UsersPanel(ctx_, users_, this);
    linkTools_ = new LinkTools(ctx_, this);
    connect(&linkTools_->watcher(), &rtu::LinkWatcher::linkEvent, portPanel_, &PortPanel::showLinkEvent);

    readingsFeed_ = new acquisition::ReadingsFeed(this);
    readingsFeed_->attach(*road_);
    recorder_ = new acquisition::ReadingsRecorder(ctx_, *readingsFeed_, this);
    auto *trend = kit::control<QMenu>(this, QStringLiteral("mnuTools"))
                      ->addAction(QCoreApplication::translate("mnuTools", "温度曲线(&C)"));
    trend->setObjectName(QStringLiteral("actTrend"));
    trend->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    connect(trend, &QAction::triggered, this, [this] {
        TrendWindow *window = trendWindow();
        window->show();
        window->raise();
        window->activateWindow();
    });
    addMonitorAction();
}

TrendWindow *MainWindow::trendWindow(bool make)
{
    if (!trend_ && make)
        trend_ = new TrendWindow(ctx_, *readingsFeed_, this);
    return trend_;
}

MainWindow::~MainWindow() = default;

void MainWindow::addMonitorAction()
{
    auto *action = kit::control<QMenu>(this, QStringLiteral("mnuTools"))->addAction(Text::tr("通信监视(&M)"));
    action->setObjectName(QStringLiteral("actMonitor"));
    // The menu bar makes the shortcut the window's: it works wherever the focus is on frmMain.
    action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    action->setShortcutContext(Qt::WindowShortcut);
    connect(action, &QAction::triggered, this, &MainWindow::openMonitor);
}

namespace {

// A traffic record is saved where the readings log goes, once that folder is there.
QString saveFolder(const rtu::FileLayout &files)
{
    return QFileInfo(files.logFolder()).isDir() ? files.logFolder() : files.settingsFolder();
}

} // namespace

void MainWindow::openMonitor()
{
    if (!monitor_) {
        // The real file dialog of the monitor belongs to the monitor, so that it opens over it;
        // a dialog the caller gave answers for both windows.
        monitor_ = new MonitorWindow(*road_, monitorPlaceFile(ctx_.files),
                                     [files = ctx_.files] { return saveFolder(files); },
                                     *ctx_.prompt, realDialog_ ? nullptr : ctx_.dialog, this);
        monitor_->setLinkWatcher(&linkTools_->watcher());
        monitor_->addAction(findChild<QAction *>(QStringLiteral("actMonitor")));
    }
    monitor_->openOrRaise();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // Handlers may still be on the stack inside a nested wait: the window is not deleted here.
    // Every wait returns at once from now on, so they unwind and the program ends.
    rtu::setQuitting(true);
    // The monitor keeps its place for the next start.
    if (monitor_)
        monitor_->close();
    port_->setPortOpen(false);
    event->accept();
    emit closed();
    QCoreApplication::quit();
}

} // namespace app
