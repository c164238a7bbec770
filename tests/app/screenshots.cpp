// SPDX-License-Identifier: GPL-3.0-or-later
// Renders the login window, each page of the main window and the trend window over a generated
// day offscreen into PNG files, for the
// README. Run by scripts/screenshots.sh: qt6400-screenshots <folder>. The windows run their
// start as on a first run with the shipped settings; the port names a device that does not
// exist, so no serial port of the machine is touched. The traffic monitor is taken during a
// ten-channel read against qt6400-sim (QT6400_SIM), whose first reply has a bad CRC.

#include "ports/linktools.h"
#include "app/mainwindow.h"
#include "ports/portswindow.h"
#include "trend/trendwindow.h"
#include "generatedlog.h"
#include "monitor/monitorwindow.h"
#include "recordingprompt.h"
#include "scripteddialog.h"
#include "simprocess.h"

#if __has_include("app/loginwindow.h")
#include "app/loginwindow.h"
#define QT6400K_HAS_LOGIN 1
#endif

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QFile>
#include <QFont>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

namespace {

bool writeFile(const QDir &folder, const QString &name, const QByteArray &content)
{
    QFile file(folder.filePath(name));
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

bool save(QWidget *window, const QDir &folder, const QString &name)
{
    const QString path = folder.filePath(name);
    if (window->grab().save(path, "PNG")) {
        std::printf("%s\n", qPrintable(path));
        return true;
    }
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
}

// The status bar after a good read, and the ports window listing the simulator behind a link
// named as /dev/serial/by-id names an FTDI adapter (only that device is listed, so the picture
// is the same on every machine).
bool saveLinkPictures(const QDir &folder, kit::Prompt &prompt, app::UserTable &users)
{
    if (qEnvironmentVariableIsEmpty("QT6400_SIM"))
        qputenv("QT6400_SIM", QT6400_SIM_PATH);
    QTemporaryDir links;
    const QString byId = QDir(links.path()).filePath(QStringLiteral("dev/serial/by-id"));
    QDir().mkpath(byId);
    const QString link = QDir(byId).filePath(QStringLiteral("usb-FTDI_FT232R_USB_UART_A10KXYZ1-if00-port0"));
    testsupport::SimProcess sim({QStringLiteral("--link"), link});
    QTemporaryDir programDir;
    const QDir program(programDir.path());
    if (sim.devicePath().isEmpty()
        || !writeFile(program, QStringLiteral("comm.set"), "1,19200\r\n")
        || !writeFile(program, QStringLiteral("ModSet.set"), "10,1,16,2\r\n")
        || !writeFile(program, QStringLiteral("ports.set"), "1," + link.toLocal8Bit() + "\r\n")) {
        std::fprintf(stderr, "cannot start qt6400-sim for the link pictures\n");
        return false;
    }
    app::MainWindow window(programDir.path(), prompt, users, new testsupport::ScriptedDialog);
    if (!window.startUp())
        return false;
    window.show();
    window.findChild<QPushButton *>(QStringLiteral("comDoOnce"))->click();
    QElapsedTimer waited;
    waited.start();
    while (window.road().stats().complete == 0 && waited.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    bool ok = save(window.findChild<QStatusBar *>(QStringLiteral("staMain")), folder, QStringLiteral("staMain.png"));

    app::PortsWindow &ports = window.linkTools().portsWindow();
    ports.lister().setByIdFolder(byId);
    ports.lister().setSystemPorts(false);
    ports.resize(980, 260);
    ports.show();
    ports.findChild<QTableWidget *>(QStringLiteral("lstPorts"))->selectRow(0);
    ports.findChild<QComboBox *>(QStringLiteral("cboPortsCom"))->setCurrentIndex(0);
    return save(&ports, folder, QStringLiteral("frmPorts.png")) && ok;
}

// frmMonitor while channel 7 of a ten-channel read waits for its reply.
bool saveMonitor(const QDir &folder)
{
    testsupport::SimProcess sim({QStringLiteral("--baud"), QStringLiteral("19200"), QStringLiteral("--bad-crc"),
                                 QStringLiteral("--fault-times"), QStringLiteral("1")});
    if (sim.devicePath().isEmpty()) {
        std::fprintf(stderr, "qt6400-sim did not start: %s\n", qPrintable(sim.errorOutput()));
        return false;
    }
    QTemporaryDir programDir;
    const QDir program(programDir.path());
    if (!writeFile(program, QStringLiteral("comm.set"), "1,19200\r\n")
        || !writeFile(program, QStringLiteral("ModSet.set"), "10,1,16,2\r\n")
        || !writeFile(program, QStringLiteral("ports.set"), "1," + sim.devicePath().toLocal8Bit() + "\r\n"))
        return false;
    testsupport::RecordingPrompt prompt;
    app::UserTable users;
    app::MainWindow window(programDir.path(), prompt, users, new testsupport::ScriptedDialog);
    if (!window.startUp())
        return false;
    window.findChild<QAction *>(QStringLiteral("actMonitor"))->trigger();
    app::MonitorWindow *monitor = window.monitor();
    bool ok = false;
    // The read nests its waits in the click; the picture is taken inside them.
    QTimer::singleShot(1950, monitor, [&] {
        monitor->model().flush();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        ok = save(monitor, folder, QStringLiteral("frmMonitor.png"));
    });
    window.findChild<QPushButton *>(QStringLiteral("cmdOnceDo1"))->click();
    return ok;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: qt6400-screenshots <folder>\n");
        return 2;
    }
    QApplication::setFont(QFont(QStringLiteral("Noto Sans CJK SC"), 9));
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    QTemporaryDir programDir;
    const QDir program(programDir.path());
    bool ok = writeFile(program, QStringLiteral("comm.set"), "4,19200\r\n")
              && writeFile(program, QStringLiteral("ModSet.set"), "1,1,2,2\r\n")
              && writeFile(program, QStringLiteral("ports.set"),
                           "4," + program.filePath(QStringLiteral("no-device")).toLocal8Bit() + "\r\n");
    testsupport::RecordingPrompt prompt;
    app::UserTable users;

#ifdef QT6400K_HAS_LOGIN
    app::LoginWindow login(programDir.path(), prompt, users);
    login.show();
    ok = save(&login, folder, QStringLiteral("frmLogin.png")) && ok;
    login.hide();
#endif

    app::MainWindow window(programDir.path(), prompt, users, new testsupport::ScriptedDialog);
    if (!window.startUp()) {
        std::fprintf(stderr, "the main window's start-up failed\n");
        return 1;
    }
    window.show();
    auto *tabs = window.findChild<QTabWidget *>(QStringLiteral("SSTab1"));
    for (int tab = 0; tab < tabs->count(); ++tab) {
        tabs->setCurrentIndex(tab);
        ok = save(&window, folder, QStringLiteral("frmMain-tab%1.png").arg(tab)) && ok;
    }
    window.hide();
    ok = saveLinkPictures(folder, prompt, users) && ok;

    // The trend window over a generated day of the ten-channel loop.
    const auto day = testsupport::generateDay(programDir.path(), QDate(2026, 12, 31));
    app::TrendWindow *trend = window.trendWindow();
    trend->show();
    ok = trend->openFiles({day.path}) && ok;
    trend->redrawNow();
    ok = save(trend, folder, QStringLiteral("frmTrend.png")) && ok;
    ok = saveMonitor(folder) && ok;
    return ok ? 0 : 1;
}
