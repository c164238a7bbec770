// SPDX-License-Identifier: GPL-3.0-or-later
// The line in plain sight on the real main window against qt6400-sim: the menu's tool windows,
// the status bar, an unplug during the ten-channel loop, and the bus scan.
#include "ports/linkstatus.h"
#include "ports/linktools.h"
#include "ports/portpanel.h"
#include "ports/portswindow.h"
#include "ports/scanwindow.h"
#include "mscomm/formtimer.h"
#include "mscomm/linkwatcher.h"
#include "monitor/framemeaning.h"
#include "cputime.h"
#include "windowfixture.h"

#include <QAction>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using testsupport::SimProcess;
using testsupport::WindowFixture;

namespace {

// Drives the main window through its menu, buttons and port list and reads the outcome from labels
// found by object name. A click starts a read that goes over the window's road to the simulator,
// and exchangeClosed marks its end; the linkWatcher object reports separately when the device is
// lost or back. Each test builds its own WindowFixture, whose arguments decide how the simulated
// module behaves, and checks f.started before it touches the window. exceptionCode instead hands a
// finished record straight to the status bar.
QString labelText(const WindowFixture &f, const QString &name)
{
    return f.named<QLabel>(name)->text();
}

// The search starts at the mnuTools menu, so an action that sits elsewhere in the window is not
// found and comes back as null.
QAction *action(const WindowFixture &f, const QString &name)
{
    return f.named<QMenu>(QStringLiteral("mnuTools"))->findChild<QAction *>(name);
}

rtu::FormTimer *timer(const WindowFixture &f, const QString &name)
{
    return f.named<rtu::FormTimer>(name);
}

} // namespace

class TestLinkTools : public QObject {
    Q_OBJECT
private slots:
    void menuOpensTheToolWindows()
    {
        WindowFixture f;
        QVERIFY(f.started);
        QAction *ports = action(f, QStringLiteral("actPorts"));
        QAction *scan = action(f, QStringLiteral("actScan"));
        // Checked first because the lines below dereference both pointers.
        QVERIFY(ports && scan);
        QCOMPARE(ports->text(), QStringLiteral("串口设备(&P)"));
        QCOMPARE(scan->text(), QStringLiteral("扫描总线(&S)"));
        ports->trigger();
        QVERIFY(f.window->findChild<QDialog *>(QStringLiteral("frmPorts"))->isVisible());
        scan->trigger();
        QVERIFY(f.window->findChild<QDialog *>(QStringLiteral("frmScan"))->isVisible());
        // The window's messages land in f.prompt.calls, so an empty list means that the operator
        // was shown none.
        QVERIFY(f.prompt.calls.isEmpty());
    }

    void statusBarShowsThePort()
    {
        WindowFixture f;
        QVERIFY(f.started);
        auto *bar = f.named<QStatusBar>(QStringLiteral("staMain"));
        QCOMPARE(bar->parentWidget(), f.form());
        QCOMPARE(labelText(f, QStringLiteral("lblStaPort")), QStringLiteral("COM1 → ") + f.sim.devicePath());
        QCOMPARE(labelText(f, QStringLiteral("lblStaOpen")), QStringLiteral("已打开"));
        QCOMPARE(labelText(f, QStringLiteral("lblStaLine")), QStringLiteral("19200,N,8,1"));
        QCOMPARE(labelText(f, QStringLiteral("lblStaLink")), QStringLiteral("尚未通信"));

        // Another entry of the port list: a port number without a device stays closed.
        f.window->portPanel().selectPortEntry(4);
        // QComboBox emits activated for a user's choice only, so the test emits it itself. Entries
        // count from zero and COM numbers from one: entry 4 is COM5, while the ttyS names start at
        // zero again.
        emit f.named<QComboBox>(QStringLiteral("Combo1"))->activated(4);
        QCOMPARE(labelText(f, QStringLiteral("lblStaPort")), QStringLiteral("COM5 → /dev/ttyS4"));
        QCOMPARE(labelText(f, QStringLiteral("lblStaOpen")), QStringLiteral("已关闭"));
    }

    void linkStateAfterARead_data()
    {
        QTest::addColumn<QStringList>("simArgs");
        QTest::addColumn<QString>("channel");
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("good");
        QTest::newRow("good reply") << QStringList{} << QStringLiteral("4") << QStringLiteral("通信正常") << true;
        QTest::newRow("silent module") << QStringList{QStringLiteral("--silent")} << QStringLiteral("4")
                                       << QStringLiteral("无应答") << false;
        QTest::newRow("bad CRC") << QStringList{QStringLiteral("--bad-crc")} << QStringLiteral("4")
                                 << QStringLiteral("校验错误") << false;
        // The module does answer here, with exception 02, so the state must differ from both
        // silence and a bad checksum.
        QTest::newRow("channel the module lacks") << QStringList{} << QStringLiteral("11")
                                                  << QStringLiteral("异常应答（代码 02）") << false;
    }
    void linkStateAfterARead()
    {
        QFETCH(QStringList, simArgs);
        QFETCH(QString, channel);
        QFETCH(QString, state);
        QFETCH(bool, good);
        WindowFixture f(simArgs);
        QVERIFY(f.started);
        // Replaces the status bar's clock before the read, so that the time of the last good reply
        // can be compared to the second.
        f.window->linkTools().status().now = [] {
            return QDateTime(QDate(2026, 3, 1), QTime(14, 2, 33));
        };
        // The spy has to exist before the click, or an exchange that closes during the click would
        // go uncounted.
        QSignalSpy closed(&f.window->road(), &rtu::Road::exchangeClosed);
        f.box(QStringLiteral("txtChannel"))->setText(channel);
        f.button(QStringLiteral("comDoOnce"))->click();
        QTRY_COMPARE(closed.count(), 1);
        const QString text = labelText(f, QStringLiteral("lblStaLink"));
        QVERIFY2(text.startsWith(state), qPrintable(text));
        // The same label also carries the last good reply. The window is new, so after a failed
        // read there has been none yet.
        QVERIFY2(text.contains(good ? QStringLiteral("最后正常应答 14:02:33") : QStringLiteral("尚无正常应答")),
                 qPrintable(text));
        // The request is counted whether or not it got a good reply.
        QVERIFY(f.named<QLabel>(QStringLiteral("lblStaLink"))->toolTip().contains(QStringLiteral("请求 1")));
        QVERIFY(f.prompt.calls.isEmpty());
    }

    // The status bar writes an exception code as the monitor does: two uppercase digits.
    void exceptionCode_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("digits");
        QTest::newRow("02 illegal data address") << 0x02 << QStringLiteral("02");
        // The two rows together pin the format: 02 needs the padding zero, and 0B would read 11 in
        // decimal or 0b in lower case.
        QTest::newRow("0B gateway target failed") << 0x0B << QStringLiteral("0B");
    }
    void exceptionCode()
    {
        QFETCH(int, code);
        QFETCH(QString, digits);
        WindowFixture f;
        QVERIFY(f.started);
        // A hand-made record allows codes to be tried without a module that sends them. Only the
        // verdict and the code are set; the other fields keep their defaults.
        rtu::ExchangeRecord record;
        record.verdict = rtu::ReplyVerdict::Exception;
        record.exceptionCode = quint8(code);
        f.window->linkTools().status().showExchange(record, {});
        const QString text = labelText(f, QStringLiteral("lblStaLink"));
        QVERIFY2(text.startsWith(QStringLiteral("异常应答（代码 %1）").arg(digits)), qPrintable(text));
        // The monitor's text is checked against the same digits, so the two places cannot drift
        // apart.
        QVERIFY(app::replyMeaning(record).startsWith(QStringLiteral("异常 %1 ").arg(digits)));
    }

    void unplugDuringTheTenChannelLoop()
    {
        // Declared before the fixture and so destroyed after it: the folder must outlast the
        // simulator that keeps its link there.
        QTemporaryDir links;
        const QString link = links.filePath(QStringLiteral("usb-FTDI_FT232R_USB_UART_A10KXYZ1-if00-port0"));
        WindowFixture f({QStringLiteral("--link"), link});
        QVERIFY(f.started);
        // The adapter is configured by its link, as the ports window assigns it.
        QVERIFY(f.dir.write(QStringLiteral("ports.set"), "1," + link.toLocal8Bit() + "\r\n"));
        // The window started before this ports.set was written; selecting the entry makes it open
        // the port by the new line.
        f.window->portPanel().selectPortEntry(0);
        QVERIFY(f.window->context().port->portOpen());
        auto *watcher = f.window->findChild<rtu::LinkWatcher *>(QStringLiteral("linkWatcher"));
        QVERIFY(watcher);
        QSignalSpy events(watcher, &rtu::LinkWatcher::linkEvent);

        // A period longer than a read (ten waits of 300 ms), so each tick returns to the test.
        f.box(kit::indexedName(QStringLiteral("txtTimerSet"), 1))->setText(QStringLiteral("3500"));
        rtu::Road &road = f.window->road();
        // The simulator goes away in the middle of a read, from inside the loop's tick.
        QElapsedTimer sinceKill;
        // The timer is invalid until start() is called, so it also serves as a flag: the simulator
        // is stopped once, after the second complete exchange, and the time counts from there.
        connect(&road, &rtu::Road::exchangeClosed, this, [&] {
            if (road.stats().complete == 2 && !sinceKill.isValid()) {
                f.sim.stop();
                sinceKill.start();
            }
        });
        // Stays -1 if no loss is reported, which the lower bound in the check below catches.
        qint64 lostAfterMs = -1;
        QString shownWhenLost;
        // The label is read inside the signal, so the status bar must already show the loss when
        // this slot runs, not some time later.
        connect(watcher, &rtu::LinkWatcher::linkEvent, this, [&](const rtu::LinkEvent &event) {
            if (event.kind == rtu::LinkEvent::Kind::Lost) {
                lostAfterMs = sinceKill.elapsed();
                shownWhenLost = labelText(f, QStringLiteral("lblStaEvent"));
            }
        });
        f.button(QStringLiteral("CmdReadDataCircle"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(events.count(), 1, 10000);
        QVERIFY2(lostAfterMs >= 0 && lostAfterMs < 500, qPrintable(QString::number(lostAfterMs)));
        QVERIFY2(shownWhenLost.startsWith(QStringLiteral("串口已断开")), qPrintable(shownWhenLost));
        QCOMPARE(labelText(f, QStringLiteral("lblStaOpen")), QStringLiteral("已关闭"));
        auto *ports = f.named<QComboBox>(QStringLiteral("Combo1"));
        QVERIFY2(ports->toolTip().contains(QStringLiteral("已断开")), qPrintable(ports->toolTip()));

        // The loop goes on ticking at the closed port, and the wait for the adapter costs
        // next to nothing.
        const double cpu = testsupport::cpuSeconds();
        // qWait keeps the event loop running, so the loop's timer and the watcher go on working
        // while the CPU time is measured. The limit of 0.25 s is a tenth of one core over this
        // span.
        QTest::qWait(2500);
        const double spent = testsupport::cpuSeconds() - cpu;
        qInfo("%.3f s of CPU in 2.5 s with the port lost and the loop running", spent);
        QVERIFY2(spent < 0.25, qPrintable(QStringLiteral("%1 s of CPU").arg(spent)));
        // Losing the port must neither stop the loop's timer nor change its period.
        QVERIFY(timer(f, QStringLiteral("Timer7"))->enabled());
        QCOMPARE(timer(f, QStringLiteral("Timer7"))->interval(), 3500);
        // Its requests meet a closed port; the link text says why.
        QVERIFY2(labelText(f, QStringLiteral("lblStaLink")).startsWith(QStringLiteral("串口已断开，")),
                 qPrintable(labelText(f, QStringLiteral("lblStaLink"))));

        // Taken before the adapter returns, so that the check at the end counts only reads made
        // after the reconnection.
        const qint64 before = road.stats().complete;
        // A second simulator under the same link path plays the replugged adapter. It is a local
        // of the test, so it runs until the test ends.
        SimProcess back({QStringLiteral("--link"), link, QStringLiteral("--baud"), QStringLiteral("19200")});
        QVERIFY(!back.devicePath().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(labelText(f, QStringLiteral("lblStaEvent")).startsWith(QStringLiteral("串口已重新连接")), 3000);
        QCOMPARE(labelText(f, QStringLiteral("lblStaOpen")), QStringLiteral("已打开"));
        QCOMPARE(labelText(f, QStringLiteral("lblStaPort")), QStringLiteral("COM1 → ") + link);
        // One loss and one return; a link that flapped in between would give more events.
        QCOMPARE(events.count(), 2);
        // A tooltip gets a second line only while there is trouble to report, so no line break
        // means that the notice is gone, both on the box and on its entry.
        QVERIFY2(!ports->toolTip().contains(QLatin1Char('\n')), qPrintable(ports->toolTip()));
        QVERIFY(!ports->itemData(0, Qt::ToolTipRole).toString().contains(QLatin1Char('\n')));
        // The loop nobody touched reads again.
        QTRY_VERIFY_WITH_TIMEOUT(road.stats().complete >= before + 2, 10000);
        QVERIFY(labelText(f, QStringLiteral("lblStaLink")).startsWith(QStringLiteral("通信正常")));
        QVERIFY(f.prompt.calls.isEmpty());
        f.button(QStringLiteral("cmdStopCircle"))->click();
    }
};

// Widgets need a QApplication, which QTEST_MAIN sets up in a widgets build; QTEST_GUILESS_MAIN
// would not.
QTEST_MAIN(TestLinkTools)
#include "tst_linktools.moc"
