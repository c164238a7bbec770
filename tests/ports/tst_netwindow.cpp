// SPDX-License-Identifier: GPL-3.0-or-later
// The main window with a network link in ports.set: the module behind ser2net (tool, TCP,
// device server, serial line, simulator) and qt6400-sim --listen read as over the
// pseudo-terminal, the monitor and the status bar name the link, and a device server that
// goes away during the ten-channel loop is lost and found again without a touch.
#include "mscomm/formtimer.h"
#include "mscomm/linkwatcher.h"
#include "monitor/monitorwindow.h"
#include "monitor/trafficmodel.h"
#include "netpeers.h"
#include "windowfixture.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

using testsupport::Ser2net;
using testsupport::WindowFixture;

namespace {

// Points port 1 of the main window at a TCP address and compares boxes, monitor rows and status
// labels with what the simulated module holds. A test first starts the window with its simulator,
// then, unless the simulator listens itself, starts a server, writes its address to ports.set and
// activates entry 0 so that the port opens anew. Reads then run from the window's own buttons.
// These arguments switch drift off and fix two readings, so that the boxes can be compared with
// exact texts.
const QStringList Pinned = {QStringLiteral("--pace"), QStringLiteral("--drift"), QStringLiteral("0"),
                            QStringLiteral("--reading"), QStringLiteral("1:1=21.50"), QStringLiteral("--reading"),
                            QStringLiteral("6:2=absent")};

QString label(const WindowFixture &f, const char *name)
{
    return f.named<QLabel>(QString::fromLatin1(name))->text();
}

// The group counts from one but k from zero: value(f, 6, 1) is the box of the reading that the
// simulator's arguments call 6:2.
QString value(const WindowFixture &f, int group, int k)
{
    return f.box(kit::indexedName(QStringLiteral("txtValue%1").arg(group), k))->text();
}

// Port 1 of the window goes through the device server instead of the pseudo-terminal.
void throughServer(WindowFixture &f, const Ser2net &server)
{
    QVERIFY(f.dir.write(QStringLiteral("ports.set"), "1," + server.address().toLatin1() + "\r\n"));
    // As the operator picks the entry again: the port opens anew and the status bar follows.
    emit f.named<QComboBox>(QStringLiteral("Combo1"))->activated(0);
    // Opening can fail without a message box, so the port's own error text goes into the test log.
    QVERIFY2(f.window->context().port->portOpen(), qPrintable(f.window->context().port->lastOpenError()));
}

} // namespace

class TestNetWindow : public QObject {
    Q_OBJECT
private slots:
    void tenChannelsAndTheMonitor_data()
    {
        QTest::addColumn<bool>("ser2net");
        QTest::newRow("behind ser2net") << true;
        // Here the simulator takes the TCP connection itself; in the row above it stays on its
        // pseudo-terminal and ser2net stands in between.
        QTest::newRow("qt6400-sim --listen") << false;
    }
    void tenChannelsAndTheMonitor()
    {
        QFETCH(bool, ser2net);
        // Port 0 lets the system pick a free port, so parallel runs do not collide. The link text
        // is therefore taken from the simulator afterwards, not written down here.
        WindowFixture f(ser2net ? Pinned : Pinned + QStringList{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")});
        QVERIFY(f.started);
        // Declared outside the if so that the server lives to the end of the test.
        std::unique_ptr<Ser2net> server;
        QString link = f.sim.devicePath();
        if (ser2net) {
            server = std::make_unique<Ser2net>(f.sim.devicePath());
            QVERIFY2(server->isRunning(), qPrintable(server->output()));
            throughServer(f, *server);
            link = server->address();
        }
        QCOMPARE(label(f, "lblStaPort"), QStringLiteral("COM1 → ") + link);
        // A serial port shows its rate and frame here, such as 19200,N,8,1; a network link shows
        // its address instead.
        QCOMPARE(label(f, "lblStaLine"), link);
        f.window->findChild<QAction *>(QStringLiteral("actMonitor"))->trigger();
        app::MonitorWindow *monitor = f.window->monitor();

        f.button(QStringLiteral("cmdOnceDo1"))->click();
        QCOMPARE(value(f, 1, 0), QStringLiteral("21.50"));
        // The reading set as absent must come out as 0.00.
        QCOMPARE(value(f, 6, 1), QStringLiteral("0.00"));
        // The start of a Modbus RTU reply: unit 01, function 04 and a byte count of 0x20, which is
        // 32 bytes or 16 registers. The state shows this form over TCP too.
        QVERIFY(f.state().startsWith(QStringLiteral(" 01 04 20 ")));
        // Ten channels leave twenty rows. The count is settled first, because the loop below reads
        // each row by its index.
        QTRY_COMPARE(monitor->model().rowCount(), 20);
        const auto cell = [&](int row, int column) {
            return monitor->model().data(monitor->model().index(row, column)).toString();
        };
        for (int row = 0; row < 20; ++row) {
            QCOMPARE(cell(row, app::TrafficModel::Port), QStringLiteral("COM1 → ") + link);
            QCOMPARE(cell(row, app::TrafficModel::Verdict), QStringLiteral("正确"));
        }

        // A serial-number read lists its reply.
        f.button(QStringLiteral("cmdReadSensorID"))->click();
        QTRY_COMPARE(f.named<QPlainTextEdit>(QStringLiteral("txtSn"))->toPlainText().count(QLatin1Char('\n')), 16);
        QVERIFY(f.prompt.calls.isEmpty());
    }

    // A gateway that answers with another transaction id or unit id leaves every read without
    // its reply: the status bar says why, not a bare 无应答.
    void gatewayWithForeignIds_data()
    {
        QTest::addColumn<bool>("otherTransaction");
        QTest::addColumn<bool>("otherUnit");
        QTest::addColumn<QString>("said");
        QTest::newRow("other transaction id") << true << false
                                              << QStringLiteral("无应答（收到 1 个事务号不符的 Modbus TCP 应答），");
        QTest::newRow("other unit id") << false << true
                                       << QStringLiteral("无应答（收到 1 个单元号不符的 Modbus TCP 应答），");
        // When both ids differ, the unit id is the one reported.
        QTest::newRow("both") << true << true << QStringLiteral("无应答（收到 1 个单元号不符的 Modbus TCP 应答），");
    }
    void gatewayWithForeignIds()
    {
        QFETCH(bool, otherTransaction);
        QFETCH(bool, otherUnit);
        QFETCH(QString, said);
        WindowFixture f(Pinned);
        QVERIFY(f.started);
        // The gateway runs and answers, but with the ids changed by the two flags, so a reply does
        // arrive and still belongs to no request.
        testsupport::PymodbusServer gateway({{257, 2150}, {258, 2200}}, 1, otherTransaction, otherUnit);
        QVERIFY2(gateway.isRunning(), qPrintable(gateway.output()));
        // The same steps as throughServer, which takes only a Ser2net.
        QVERIFY(f.dir.write(QStringLiteral("ports.set"), "1," + gateway.address().toLatin1() + "\r\n"));
        emit f.named<QComboBox>(QStringLiteral("Combo1"))->activated(0);
        QVERIFY2(f.window->context().port->portOpen(), qPrintable(f.window->context().port->lastOpenError()));
        rtu::Road &road = f.window->road();
        QSignalSpy closed(&road, &rtu::Road::exchangeClosed);
        f.button(QStringLiteral("comDoOnce"))->click();
        QTRY_VERIFY(closed.count() >= 1);
        // The expected text ends at the comma; what the label says after it is not compared.
        QVERIFY2(label(f, "lblStaLink").startsWith(said), qPrintable(label(f, "lblStaLink")));
    }

    void deviceServerGoesAwayDuringTheLoop()
    {
        WindowFixture f(Pinned);
        QVERIFY(f.started);
        Ser2net server(f.sim.devicePath());
        QVERIFY2(server.isRunning(), qPrintable(server.output()));
        throughServer(f, server);
        auto *watcher = f.window->findChild<rtu::LinkWatcher *>(QStringLiteral("linkWatcher"));
        QSignalSpy events(watcher, &rtu::LinkWatcher::linkEvent);
        rtu::Road &road = f.window->road();
        // Longer than one read takes, so that the loop returns to the event loop between ticks.
        f.box(kit::indexedName(QStringLiteral("txtTimerSet"), 1))->setText(QStringLiteral("3500"));
        // Only the device server stops, after the second complete exchange; the simulator behind
        // it keeps running. isRunning() prevents a second stop when later exchanges close with the
        // count still at 2.
        connect(&road, &rtu::Road::exchangeClosed, this, [&] {
            if (road.stats().complete == 2 && server.isRunning())
                server.stop();
        });
        f.button(QStringLiteral("CmdReadDataCircle"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(events.count(), 1, 10000);
        QVERIFY(label(f, "lblStaEvent").startsWith(QStringLiteral("串口已断开")));
        QCOMPARE(label(f, "lblStaOpen"), QStringLiteral("已关闭"));
        QVERIFY(!f.window->context().port->lastOpenError().isEmpty());

        const qint64 before = road.stats().complete;
        // The server has to come back under the same address, since ports.set still names it and
        // nobody picks the entry again.
        QVERIFY(server.start());
        QTRY_VERIFY_WITH_TIMEOUT(label(f, "lblStaEvent").startsWith(QStringLiteral("串口已重新连接")), 4000);
        QCOMPARE(label(f, "lblStaOpen"), QStringLiteral("已打开"));
        QCOMPARE(events.count(), 2);
        // Two more complete exchanges show that the loop went on by itself; the start button is
        // not clicked again.
        QTRY_VERIFY_WITH_TIMEOUT(road.stats().complete >= before + 2, 10000);
        QVERIFY(label(f, "lblStaLink").startsWith(QStringLiteral("通信正常")));
        QVERIFY(f.prompt.calls.isEmpty());
        f.button(QStringLiteral("cmdStopCircle"))->click();
    }
};

QTEST_MAIN(TestNetWindow)
#include "tst_netwindow.moc"
