// SPDX-License-Identifier: GPL-3.0-or-later
// frmPorts over real pseudo-terminals and a by-id folder of the test's own links.
#include "ports/portswindow.h"
#include "mscomm/serialcomm.h"
#include "programdir.h"
#include "ptypair.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

using testsupport::ProgramDir;
using testsupport::PtyPair;

namespace {

// Drives the ports window through its named widgets, with pseudo-terminals standing for adapters
// and symbolic links standing for by-id names. For each test init builds a new Fixture and a
// window on it. The test then types, selects or clicks, and reads back the table cells, the labels
// and the bytes of ports.set. The executable has a second role: started with --hint-for and a
// device, it prints what the window says about that device and runs no tests. The permission test
// starts a copy of the executable in that role under another user id.
enum Column { DeviceColumn = 0, ByIdColumn = 1, ComColumn = 6, AccessColumn = 7, LatencyColumn = 8 };

// The row of device in lstPorts, -1 when it is not listed.
int rowOf(QTableWidget *table, const QString &device)
{
    for (int r = 0; r < table->rowCount(); ++r) {
        // A cell that was never filled has no item and item() returns null, so that is tested
        // before the text is read. With duplicates the lowest row wins.
        if (table->item(r, DeviceColumn) && table->item(r, DeviceColumn)->text() == device)
            return r;
    }
    // As a row number -1 makes item() return null, so a caller that reads a cell straight away
    // needs the device to be listed already.
    return -1;
}

// Run as another user by the permission test: the hint frmPorts gives for device, listed
// through ports.set and typed into txtPortsPath.
int printHint(const QString &device)
{
    QTemporaryDir folder;
    ProgramDir dir;
    // Maps COM1 to the device. Exit code 3 reaches the parent test, which accepts only 0.
    if (!dir.write(QStringLiteral("ports.set"), "1," + device.toLocal8Bit() + "\r\n"))
        return 3;
    rtu::SerialComm port;
    app::PortsWindow window(port, dir.path());
    window.lister().setByIdFolder(folder.path());
    window.lister().setSystemPorts(false);
    // The window is never shown in this role, so the list is filled by an explicit call and not by
    // the polling that show() starts.
    window.refresh();
    auto *table = window.findChild<QTableWidget *>(QStringLiteral("lstPorts"));
    auto *hint = window.findChild<QLabel *>(QStringLiteral("lblPortsHint"));
    const int row = rowOf(table, device);
    // A device that is missing from the table still gives a first line. The parent's comparison
    // then fails with this text in its message.
    const QString listed = row >= 0 ? table->item(row, AccessColumn)->text() : QStringLiteral("(not listed)");
    // Must be read before the path is typed below, because the same label then holds the hint for
    // the typed device.
    const QString unchosen = hint->text();
    window.findChild<QLineEdit *>(QStringLiteral("txtPortsPath"))->setText(device);
    std::printf("%s\n%s\n%s\n", qPrintable(listed), qPrintable(unchosen), qPrintable(hint->text()));
    return 0;
}

} // namespace

// Qt Test runs the private slots as tests, with init and cleanup around each test and around each
// row of a data-driven one. A slot named like a test plus _data supplies that test's rows.
class TestPortsWindow : public QObject {
    Q_OBJECT

    // Fresh for every test: a program folder, a by-id folder, the port and the window.
    struct Fixture {
        ProgramDir dir;
        QTemporaryDir byId;
        rtu::SerialComm port;
    };
    std::unique_ptr<Fixture> fixture_;
    // Built on the port inside fixture_, so it has to be destroyed first. Being declared after
    // fixture_ gives that order even without cleanup.
    std::unique_ptr<app::PortsWindow> window_;

    // Gives null when no child has both this name and this type. Most callers use the result
    // unchecked, so a renamed widget crashes the test instead of failing it.
    template <class T> T *named(const char *name) const
    {
        return window_->findChild<T *>(QString::fromLatin1(name));
    }
    QTableWidget *table() const { return named<QTableWidget>("lstPorts"); }
    // Only builds the path of a link in the by-id folder; the test creates the link itself.
    QString linkPath(const QString &name) const { return QDir(fixture_->byId.path()).filePath(name); }
    const ProgramDir &dir() const { return fixture_->dir; }

private slots:
    void init()
    {
        fixture_ = std::make_unique<Fixture>();
        // Port and window get the same program folder, so a mapping the window writes to ports.set
        // is the one the port looks up.
        fixture_->port.setProgramDir(dir().path());
        window_ = std::make_unique<app::PortsWindow>(fixture_->port, dir().path());
        // Both lister settings are made before any test shows the window, since showing it already
        // fills the list.
        window_->lister().setByIdFolder(fixture_->byId.path());
        window_->lister().setSystemPorts(false);
    }
    void cleanup()
    {
        // The window goes while the port it was given still exists.
        window_.reset();
        fixture_.reset();
    }

    void controls()
    {
        QCOMPARE(window_->objectName(), QStringLiteral("frmPorts"));
        QVERIFY(table());
        QVERIFY(named<QLineEdit>("txtPortsPath"));
        // The index in this box is the port number minus one: index 24 is COM25, and the tests
        // below pick COM3 with index 2.
        QCOMPARE(named<QComboBox>("cboPortsCom")->count(), 25);
        QCOMPARE(named<QComboBox>("cboPortsCom")->itemText(24), QStringLiteral("COM25"));
        QCOMPARE(named<QPushButton>("cmdPortsAssign")->text(), QStringLiteral("设为"));
    }

    void linksComeAndGoWhileOpen()
    {
        PtyPair adapter;
        window_->show();
        QVERIFY(window_->refreshing());
        // The pseudo-terminal exists but has no link and no line in ports.set, so nothing brings
        // it into the list yet.
        QCOMPARE(rowOf(table(), adapter.slavePath()), -1);

        const QString name = QStringLiteral("usb-FTDI_FT232R_USB_UART_A10KXYZ1-if00-port0");
        QVERIFY(QFile::link(adapter.slavePath(), linkPath(name)));
        // No refresh() is called here: the row has to come from the window's own polling, which
        // therefore needs a period well below two seconds.
        QTRY_VERIFY_WITH_TIMEOUT(rowOf(table(), adapter.slavePath()) >= 0, 2000);
        const int row = rowOf(table(), adapter.slavePath());
        QCOMPARE(table()->item(row, ByIdColumn)->text(), name);
        QCOMPARE(table()->item(row, AccessColumn)->text(), QStringLiteral("可用"));

        // Choosing the row takes its by-id link, the name that survives re-plugging.
        table()->selectRow(row);
        QCOMPARE(named<QLineEdit>("txtPortsPath")->text(), linkPath(name));

        // Removes the link and not the device. The pseudo-terminal stays open, so the row must
        // vanish because of the link alone.
        QVERIFY(QFile::remove(linkPath(name)));
        QTRY_VERIFY_WITH_TIMEOUT(rowOf(table(), adapter.slavePath()) < 0, 2000);
    }

    void closedWindowDoesNotPoll()
    {
        window_->show();
        QVERIFY(window_->refreshing());
        window_->hide();
        QVERIFY(!window_->refreshing());
        PtyPair adapter;
        QVERIFY(QFile::link(adapter.slavePath(), linkPath(QStringLiteral("usb-late"))));
        // Waits a whole polling period and 300 ms more. A timer still running after hide() would
        // have listed the new link by then.
        QTest::qWait(app::PortsWindow::RefreshMs + 300);
        QCOMPARE(rowOf(table(), adapter.slavePath()), -1);
        window_->show();
        // Checked without waiting: show() itself brings the list up to date, before the first
        // polling period is over.
        QVERIFY(rowOf(table(), adapter.slavePath()) >= 0);
    }

    void assignmentRewritesPortsSet()
    {
        PtyPair adapter;
        PtyPair other;
        const QString link = linkPath(QStringLiteral("usb-Prolific_PL2303-if00-port0"));
        QVERIFY(QFile::link(adapter.slavePath(), link));
        // A comment line, three mappings and CRLF line ends, so that the comparison below also
        // shows what an assignment must leave alone.
        const QByteArray before = "# bench adapters\r\n1," + other.slavePath().toLocal8Bit()
            + "\r\n3,/dev/ttyUSB7\r\n5,/dev/ttyACM0\r\n";
        QVERIFY(dir().write(QStringLiteral("ports.set"), before));
        window_->show();
        QSignalSpy assigned(window_.get(), &app::PortsWindow::portAssigned);
        // The second pseudo-terminal has no by-id link; its row comes from the COM1 line of
        // ports.set.
        QCOMPARE(table()->item(rowOf(table(), other.slavePath()), ComColumn)->text(), QStringLiteral("COM1"));

        // Selecting the row puts the by-id link into txtPortsPath, and the assignment stores that
        // text. This is why the link and not the device path is expected below.
        table()->selectRow(rowOf(table(), adapter.slavePath()));
        named<QComboBox>("cboPortsCom")->setCurrentIndex(2);
        named<QPushButton>("cmdPortsAssign")->click();
        QCOMPARE(dir().read(QStringLiteral("ports.set")),
                 "# bench adapters\r\n1," + other.slavePath().toLocal8Bit() + "\r\n3,"
                     + link.toLocal8Bit() + "\r\n5,/dev/ttyACM0\r\n");
        QCOMPARE(assigned.count(), 1);
        QCOMPARE(assigned.at(0).at(0).toInt(), 3);
        QCOMPARE(assigned.at(0).at(1).toString(), link);
        // ports.set now holds the link, while the row is found by its device path, so the window
        // must follow the link to match the two.
        QCOMPARE(table()->item(rowOf(table(), adapter.slavePath()), ComColumn)->text(), QStringLiteral("COM3"));
        QVERIFY(named<QLabel>("lblPortsState")->text().contains(QStringLiteral("COM3")));
        // The serial component opens the new mapping at its next open.
        QCOMPARE(fixture_->port.deviceNameFor(3), link);
    }

    void typedPseudoTerminalIsAccepted()
    {
        PtyPair adapter;
        window_->show();
        named<QLineEdit>("txtPortsPath")->setText(adapter.slavePath());
        named<QComboBox>("cboPortsCom")->setCurrentIndex(0);
        named<QPushButton>("cmdPortsAssign")->click();
        // A new program folder has no ports.set, so the assignment creates the file with this
        // single line.
        QCOMPARE(dir().read(QStringLiteral("ports.set")), "1," + adapter.slavePath().toLocal8Bit() + "\r\n");
        QCOMPARE(table()->item(rowOf(table(), adapter.slavePath()), ComColumn)->text(), QStringLiteral("COM1"));
        QVERIFY(named<QLabel>("lblPortsHint")->text().isEmpty());
    }

    // A serial device server or a gateway is given a port number by its address; its form is
    // checked, not whether it answers.
    void networkAddresses_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QByteArray>("stored"); // empty: refused
        QTest::newRow("raw") << "tcp://10.0.0.5:4001" << QByteArray("3,tcp://10.0.0.5:4001\r\n");
        // This scheme may leave the port out, and the text is stored as typed, with no port added.
        // The plain tcp scheme needs one, as a later row shows.
        QTest::newRow("gateway, default port") << "modbus-tcp://gw-7" << QByteArray("3,modbus-tcp://gw-7\r\n");
        QTest::newRow("raw without port") << "tcp://10.0.0.5" << QByteArray();
        // TCP port numbers end at 65535.
        QTest::newRow("port too high") << "tcp://10.0.0.5:70000" << QByteArray();
        QTest::newRow("no host") << "modbus-tcp://:502" << QByteArray();
    }
    void networkAddresses()
    {
        QFETCH(QString, typed);
        QFETCH(QByteArray, stored);
        window_->show();
        named<QComboBox>("cboPortsCom")->setCurrentIndex(2);
        named<QLineEdit>("txtPortsPath")->setText(typed);
        // Read before the click, to show that a malformed address is already reported while it is
        // typed, in the same words the button gives afterwards.
        const QString hint = named<QLabel>("lblPortsHint")->text();
        named<QPushButton>("cmdPortsAssign")->click();
        const QString said = named<QLabel>("lblPortsState")->text();
        // For the refused rows the expected value is empty: the click must leave nothing in
        // ports.set.
        QCOMPARE(dir().read(QStringLiteral("ports.set")), stored);
        if (stored.isEmpty()) {
            QVERIFY2(said.startsWith(QStringLiteral("网络地址应为")), qPrintable(said));
            QCOMPARE(hint, said);
        } else {
            // Compares only the beginning, so the message may go on after the address.
            QVERIFY2(said.startsWith(QStringLiteral("COM3 已设为 ") + typed), qPrintable(said));
            QVERIFY(hint.isEmpty());
            QCOMPARE(fixture_->port.deviceNameFor(3), typed);
        }
    }

    void testConnection_data()
    {
        QTest::addColumn<QString>("peer");
        QTest::addColumn<QString>("said");
        QTest::newRow("listening") << "listening" << QStringLiteral("已连接到 tcp://127.0.0.1:");
        QTest::newRow("refused") << "refused" << QStringLiteral("拒绝连接");
        QTest::newRow("malformed") << "malformed" << QStringLiteral("网络地址应为");
        QTest::newRow("a device") << "device" << QStringLiteral("可以打开");
    }
    void testConnection()
    {
        QFETCH(QString, peer);
        QFETCH(QString, said);
        QTcpServer server;
        PtyPair device;
        // Port 0 lets the system pick a free port, which serverPort() then reports.
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        QString typed = QStringLiteral("tcp://127.0.0.1:%1").arg(server.serverPort());
        // The address was built while the server was still listening. Closing it now leaves a
        // valid address with nobody behind it, so the connection is refused.
        if (peer == QLatin1String("refused"))
            server.close();
        else if (peer == QLatin1String("malformed"))
            typed = QStringLiteral("tcp://127.0.0.1");
        else if (peer == QLatin1String("device"))
            typed = device.slavePath();
        window_->show();
        auto *button = named<QPushButton>("cmdPortsTest");
        QCOMPARE(button->text(), QStringLiteral("测试连接"));
        named<QLineEdit>("txtPortsPath")->setText(typed);
        button->click();
        // Read directly after click(), so the outcome must be in the label when the click returns.
        // The listening server needs no code to accept, because the system completes the
        // connection for a listening socket.
        QVERIFY2(named<QLabel>("lblPortsState")->text().contains(said), qPrintable(named<QLabel>("lblPortsState")->text()));
        QVERIFY(button->isEnabled());
        // Testing a connection must not assign it: no ports.set appears in any of the rows.
        QVERIFY(!dir().exists(QStringLiteral("ports.set")));
    }

    // A USB adapter's latency timer, read from a sysfs folder of the test's own: above 1 ms the
    // window says how to set it.
    void latencyColumnAndHint()
    {
        PtyPair adapter;
        QTemporaryDir sysfs;
        // The folder is named after the last part of the device path: /dev/pts/5 gives
        // 5/latency_timer below the test's folder.
        const QString tty = QFileInfo(adapter.slavePath()).fileName();
        QVERIFY(QDir(sysfs.path()).mkpath(tty));
        const QString timer = QDir(sysfs.path()).filePath(tty + QStringLiteral("/latency_timer"));
        // A failed QVERIFY in here returns from the lambda only, and the test goes on. Opening
        // with WriteOnly truncates, so after 16 a written 1 leaves just that digit and the
        // newline.
        const auto setTimer = [&](const QByteArray &ms) {
            QFile file(timer);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(ms + '\n');
        };
        setTimer("16");
        QVERIFY(dir().write(QStringLiteral("ports.set"), "1," + adapter.slavePath().toLocal8Bit() + "\r\n"));
        window_->lister().setLatencyFolder(sysfs.path());
        window_->lister().setSettingsFolder(dir().path());
        window_->show();
        QCOMPARE(table()->horizontalHeaderItem(LatencyColumn)->text(), QStringLiteral("延迟 (ms)"));
        QCOMPARE(table()->item(rowOf(table(), adapter.slavePath()), LatencyColumn)->text(), QStringLiteral("16"));
        const QString hint = named<QLabel>("lblPortsHint")->text();
        // The hint must carry the value read, a command with the full path of this very timer
        // file, and the udev attribute.
        QVERIFY2(hint.contains(QStringLiteral("16 ms")) && hint.contains(QStringLiteral("echo 1 > ") + timer)
                     && hint.contains(QStringLiteral("ATTR{latency_timer}=\"1\"")),
                 qPrintable(hint));
        // 1 ms is the boundary: the column still shows the value, but the hint must be gone.
        setTimer("1");
        window_->refresh();
        QCOMPARE(table()->item(rowOf(table(), adapter.slavePath()), LatencyColumn)->text(), QStringLiteral("1"));
        QVERIFY(named<QLabel>("lblPortsHint")->text().isEmpty());
    }

    void refusedDevices_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("said");
        QTest::newRow("nothing chosen") << QString() << QStringLiteral("请先");
        QTest::newRow("relative path") << QStringLiteral("ttyUSB0") << QStringLiteral("/ 开头");
        QTest::newRow("missing device") << QStringLiteral("/dev/ttyUSB99") << QStringLiteral("不存在");
        // The _data slot runs before init, when no program folder exists yet. The row therefore
        // carries a marker, which the test replaces with the path of a real file.
        QTest::newRow("regular file") << QStringLiteral("<file>") << QStringLiteral("不是串行设备");
    }
    void refusedDevices()
    {
        QFETCH(QString, typed);
        QFETCH(QString, said);
        if (typed == QLatin1String("<file>")) {
            QVERIFY(dir().write(QStringLiteral("notes.txt"), "x"));
            typed = dir().file(QStringLiteral("notes.txt"));
        }
        // The existing mapping ends in a bare LF, so even a rewrite that only changed line ends
        // would show in the last comparison.
        QVERIFY(dir().write(QStringLiteral("ports.set"), "2,/dev/ttyS9\n"));
        window_->show();
        named<QLineEdit>("txtPortsPath")->setText(typed);
        named<QPushButton>("cmdPortsAssign")->click();
        QVERIFY2(named<QLabel>("lblPortsState")->text().contains(said),
                 qPrintable(named<QLabel>("lblPortsState")->text()));
        QCOMPARE(dir().read(QStringLiteral("ports.set")), QByteArray("2,/dev/ttyS9\n"));
    }

    void unwritablePortsSetIsSaid()
    {
        PtyPair adapter;
        // The path typed below is valid, so the write to ports.set is the step that has to fail,
        // and the message must name that file.
        QVERIFY(dir().blockWith(QStringLiteral("ports.set")));
        window_->show();
        named<QLineEdit>("txtPortsPath")->setText(adapter.slavePath());
        named<QPushButton>("cmdPortsAssign")->click();
        QVERIFY(named<QLabel>("lblPortsState")->text().contains(QStringLiteral("ports.set")));
    }

    // CI runs as root, whom permissions do not stop: the window is asked by a child process
    // that runs as nobody, about a device of mode 0600.
    void deviceWithoutPermissionGivesTheHint()
    {
        if (::geteuid() != 0)
            QSKIP("changing to an unprivileged user needs root");
        const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        QVERIFY2(!setpriv.isEmpty(), "setpriv (util-linux) is missing");
        PtyPair device;
        // With 0600 only the owner may open the device. The pseudo-terminal was made by root, so
        // user 65534 is shut out.
        QVERIFY(::chmod(QFile::encodeName(device.slavePath()).constData(), 0600) == 0);

        // The build folder may lie where nobody cannot enter: the probe runs from a copy.
        QTemporaryDir bin;
        // QTemporaryDir creates its folder for the owner alone; the other user needs read and
        // search rights to start the copy.
        QVERIFY(::chmod(QFile::encodeName(bin.path()).constData(), 0755) == 0);
        const QString probe = QDir(bin.path()).filePath(QStringLiteral("probe"));
        QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), probe));
        // User 65534 is neither owner nor in the group, so the bits for others decide whether it
        // can run the probe.
        QVERIFY(QFile::setPermissions(probe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                 | QFile::ReadOther | QFile::ExeOther));
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("LSAN_OPTIONS"));
        // A leak report at exit would change the exit code, on which the check below depends.
        env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        // The inherited home and runtime folders are those of root, which the child may not be
        // able to use.
        env.insert(QStringLiteral("HOME"), bin.path());
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child.setProcessEnvironment(env);
        // Clearing the supplementary groups matters as much as the user id, since a group
        // inherited from root could open devices. setpriv replaces itself with the probe, so the
        // exit code is the probe's own.
        child.start(setpriv, {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                              QStringLiteral("--clear-groups"), probe, QStringLiteral("--hint-for"),
                              device.slavePath()});
        QVERIFY(child.waitForFinished(20000));
        const QStringList lines = QString::fromLocal8Bit(child.readAllStandardOutput()).split(QLatin1Char('\n'));
        QVERIFY2(child.exitCode() == 0 && lines.size() >= 3, qPrintable(child.readAllStandardError()));
        QCOMPARE(lines.at(0), QStringLiteral("无权限"));
        // The hint must appear both for the merely listed device and for the typed one, and name
        // the device each time.
        for (const QString &hint : {lines.at(1), lines.at(2)}) {
            QVERIFY2(hint.contains(QStringLiteral("dialout")) && hint.contains(device.slavePath()),
                     qPrintable(hint));
            QVERIFY(hint.contains(QStringLiteral("usermod -aG dialout")));
        }

        // Root may open it: the same window gives no hint here.
        window_->show();
        named<QLineEdit>("txtPortsPath")->setText(device.slavePath());
        QVERIFY(named<QLabel>("lblPortsHint")->text().isEmpty());
    }
};

// Both roles need the QApplication first, since both create widgets. The --hint-for arguments are
// handled before qExec, which would reject them as an unknown option.
int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "--hint-for") == 0)
        return printHint(QString::fromLocal8Bit(argv[2]));
    TestPortsWindow test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_portswindow.moc"
