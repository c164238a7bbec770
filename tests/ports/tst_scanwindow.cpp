// SPDX-License-Identifier: GPL-3.0-or-later
// frmScan on the real main window against qt6400-sim, which ignores requests while its line is
// set to another speed than its own, and against modules played by the test on a pty.
#include "acquisition/readingsfeed.h"
#include "modbus/framecodec.h"
#include "ptywindow.h"
#include "ports/linkstatus.h"
#include "ports/linktools.h"
#include "ports/scanwindow.h"
#include "exchange/busscan.h"
#include "mscomm/formtimer.h"
#include "windowfixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

using testsupport::WindowFixture;

namespace {

// Scans the bus through the scan window's controls and checks both what is found and what has to
// stay untouched. A test builds a main window, wraps its scan window in ScanControls, sets
// addresses and rates, and clicks start. It then waits for the state label or the finished signal
// and looks at the result rows, the requests written to the road, the port settings and the
// timers. The tests with the simulator cover finding, cancelling, unplugging and refusing; the one
// on the pseudo-terminal writes its own answers, so that it can send wrong ones.
rtu::FormTimer *timer(const WindowFixture &f, const char *name)
{
    return f.named<rtu::FormTimer>(QString::fromLatin1(name));
}

// Works with either kind of fixture: both constructors pass on to the one taking the main window,
// which also shows the scan window. The pointer is borrowed from the link tools, so the fixture
// must outlive this object.
struct ScanControls {
    explicit ScanControls(const WindowFixture &f) : ScanControls(*f.window) {}
    explicit ScanControls(const testsupport::PtyWindow &p) : ScanControls(*p.window) {}
    explicit ScanControls(app::MainWindow &main) : window(&main.linkTools().scanWindow())
    {
        window->show();
    }
    template <class T> T *named(const char *name) const
    {
        return window->findChild<T *>(QString::fromLatin1(name));
    }
    // Takes numbers only. The refusal test needs text that is no number and fills the two boxes
    // itself.
    void range(int first, int last) const
    {
        named<QLineEdit>("txtScanFirst")->setText(QString::number(first));
        named<QLineEdit>("txtScanLast")->setText(QString::number(last));
    }
    QString state() const { return named<QLabel>("lblScanState")->text(); }
    QTableWidget *results() const { return named<QTableWidget>("lstScanResults"); }
    app::ScanWindow *window;
};

// Turns hex text into a frame with its checksum. The index of the last data byte is passed on: for
// the five bytes 07 04 02 09 C4 that is 4.
QByteArray framed(const char *hex)
{
    QByteArray frame = QByteArray::fromHex(hex);
    rtu::putCrc(frame, qint16(frame.size() - 1));
    return frame;
}

} // namespace

class TestScanWindow : public QObject {
    Q_OBJECT
private slots:
    void findsTheModuleAtItsAddressAndBaud()
    {
        WindowFixture f({QStringLiteral("--address"), QStringLiteral("17")}, "10,1,16,2\r\n", 9600);
        QVERIFY(f.started);
        // Kept for comparison near the end: neither the scan nor taking over its result may change
        // the saved settings.
        const QByteArray commSet = f.dir.read(QStringLiteral("comm.set"));
        rtu::SerialComm &port = *f.window->context().port;
        const int threshold = port.rThreshold();
        // Loops and the write walk running, with periods that keep them out of the way.
        timer(f, "Timer2")->setInterval(60000);
        timer(f, "Timer2")->setEnabled(true);
        timer(f, "Timer7")->setInterval(60000);
        timer(f, "Timer7")->setEnabled(true);
        timer(f, "Timer5")->setInterval(60000);
        f.named<QComboBox>(QStringLiteral("Combo2"))->setCurrentIndex(1);

        ScanControls scan(f);
        // Four addresses at two rates make the eight probes expected below.
        scan.range(15, 18);
        QSignalSpy written(&f.window->road(), &rtu::Road::requestWritten);
        QElapsedTimer took;
        took.start();
        scan.named<QPushButton>("cmdScanStart")->click();
        // Starting stops the running loops and sets the write walk's interval to 0 within the
        // click, before any probe result is in. Their requests would otherwise mix with the
        // probes.
        QVERIFY(!timer(f, "Timer2")->enabled());
        QVERIFY(!timer(f, "Timer7")->enabled());
        QCOMPARE(timer(f, "Timer5")->interval(), 0);
        QVERIFY(scan.named<QPushButton>("cmdScanCancel")->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(scan.state().startsWith(QStringLiteral("扫描结束")), 15000);
        qInfo("8 probes in %lld ms", took.elapsed());

        // A single row although address 17 is probed twice: at 19200 the simulator stays silent.
        QCOMPARE(scan.results()->rowCount(), 1);
        QCOMPARE(scan.results()->item(0, 0)->text(), QStringLiteral("17"));
        QCOMPARE(scan.results()->item(0, 1)->text(), QStringLiteral("9600"));
        QVERIFY(!scan.results()->item(0, 2)->text().isEmpty());
        // Every probe went over the road: four addresses at each of the two rates.
        QCOMPARE(written.count(), 8);
        // All addresses are tried at one rate before the next rate begins: i = 5 gives 15 + 5 % 4
        // = 16. The probe bytes do not contain the rate, so this check does not fix which rate
        // comes first.
        for (int i = 0; i < 8; ++i)
            QCOMPARE(written.at(i).at(0).value<rtu::TrafficChunk>().bytes, rtu::BusScan::probe(quint8(15 + i % 4)));
        QCOMPARE(scan.named<QProgressBar>("prgScan")->value(), 8);
        QCOMPARE(scan.named<QProgressBar>("prgScan")->maximum(), 8);
        // The port is as the scan found it.
        QCOMPARE(port.settings(), QStringLiteral("9600,N,8,1"));
        QCOMPARE(port.rThreshold(), threshold);
        QVERIFY(!scan.named<QPushButton>("cmdScanCancel")->isEnabled());

        scan.named<QPushButton>("cmdScanUse")->click();
        // The found address goes into every address box of the main window, so reading, writing
        // and searching all aim at the same module.
        for (const char *box : {"txtStationID", "txtObjStationID", "txtSta", "txtSearchAdd"})
            QCOMPARE(f.box(QString::fromLatin1(box))->text(), QStringLiteral("17"));
        QCOMPARE(f.named<QComboBox>(QStringLiteral("Combo2"))->currentText(), QStringLiteral("9600"));
        // Nothing saved, and the single read now reaches the module it found.
        QCOMPARE(f.dir.read(QStringLiteral("comm.set")), commSet);
        QCOMPARE(port.settings(), QStringLiteral("9600,N,8,1"));
        f.button(QStringLiteral("comDoOnce"))->click();
        // The reply begins with the address in hex, 0x11 for 17, followed by function 04.
        QTRY_VERIFY(f.state().startsWith(QStringLiteral(" 11 04")));
        QVERIFY(f.prompt.calls.isEmpty());
    }

    // Bytes that come back but do not answer the probe are listed with their reason and cannot
    // be used; none of the probes counts in the link's statistics, the status bar or the
    // readings.
    void answeredButDidNotFit()
    {
        testsupport::PtyWindow p;
        QVERIFY(p.started);
        p.recordRequests();
        p.onRequest = [&p](const QByteArray &request) {
            QByteArray badCrc = framed("07040209C4");
            // XOR with a value other than zero always changes the last checksum byte, so this
            // frame can never pass by chance.
            badCrc[badCrc.size() - 1] = char(badCrc.back() ^ 0x5A);
            // Keyed by the address asked. 3 answers properly, 5 gets a frame from address 9, 7 a
            // broken checksum, and 8 an exception: 0x84 is function 04 with the top bit set, 02
            // its code. 4 and 6 have no entry, so they get an empty reply and stay silent.
            const QHash<char, QByteArray> answers{{3, framed("03040209C4")},
                                                  {5, framed("09040209C4")},
                                                  {7, badCrc},
                                                  {8, framed("088402")}};
            p.reply(answers.value(request[0]));
        };
        QSignalSpy taken(&p.window->readingsFeed(), &acquisition::ReadingsFeed::readingsTaken);
        QSignalSpy failed(&p.window->readingsFeed(), &acquisition::ReadingsFeed::readFailed);
        const QString linkBefore = p.named<QLabel>(QStringLiteral("lblStaLink"))->text();

        ScanControls scan(p);
        scan.range(3, 8);
        // With one rate left, the six addresses from 3 to 8 make exactly six requests.
        scan.named<QCheckBox>("chkScan9600")->setChecked(false);
        scan.named<QPushButton>("cmdScanStart")->click();
        QTRY_VERIFY_WITH_TIMEOUT(scan.state().startsWith(QStringLiteral("扫描结束")), 10000);
        QCOMPARE(p.requests.size(), 6);

        // Four of the six addresses sent something back. The two silent ones are neither counted
        // here nor listed in a row.
        QCOMPARE(scan.state(), QStringLiteral("扫描结束：找到 1 个应答，另有 3 个应答不符"));
        QStringList rows;
        for (int r = 0; r < scan.results()->rowCount(); ++r)
            rows << scan.results()->item(r, 0)->text() + QLatin1Char(' ') + scan.results()->item(r, 3)->text();
        QCOMPARE(rows, QStringList({QStringLiteral("3 应答正常"), QStringLiteral("5 有应答但不符：地址 9 应答"),
                                    QStringLiteral("7 有应答但不符：校验错误，线路设置可能不对"),
                                    QStringLiteral("8 有应答但不符：异常应答（代码 02），此地址有模块")}));
        // The data bytes 09 C4 are 2500, shown in hundredths as 25.00.
        QCOMPARE(scan.results()->item(0, 2)->text(), QStringLiteral("25.00"));
        // Only the module that answered as asked can be chosen.
        QVERIFY(scan.results()->selectionModel()->isRowSelected(0));
        QVERIFY(scan.named<QPushButton>("cmdScanUse")->isEnabled());
        // Row 3 is the exception from address 8. Trying to select it must leave it unselected and
        // also take away the use button that row 0 had enabled.
        scan.results()->selectRow(3);
        QVERIFY(!scan.results()->selectionModel()->isRowSelected(3));
        QVERIFY(!scan.named<QPushButton>("cmdScanUse")->isEnabled());

        // Six requests were written and two had no answer, yet both counters stay at zero, because
        // probes are kept out of the link's statistics.
        QCOMPARE(p.window->road().stats().requests, 0);
        QCOMPARE(p.window->road().stats().missing, 0);
        QCOMPARE(p.named<QLabel>(QStringLiteral("lblStaLink"))->text(), linkBefore);
        QCOMPARE(taken.count(), 0);
        QCOMPARE(failed.count(), 0);
    }

    void cancelStopsWithinASecond()
    {
        WindowFixture f;
        QVERIFY(f.started);
        rtu::SerialComm &port = *f.window->context().port;
        ScanControls scan(f);
        QSignalSpy finished(&scan.window->scan(), &rtu::BusScan::finished);
        QSignalSpy progress(&scan.window->scan(), &rtu::BusScan::progress);
        scan.named<QPushButton>("cmdScanStart")->click();
        // Waits for three finished probes, so that the cancel hits a scan that is really under
        // way.
        QTRY_VERIFY(progress.count() >= 3);
        QElapsedTimer took;
        took.start();
        scan.named<QPushButton>("cmdScanCancel")->click();
        // Cancelling does not have to be finished when the click returns, but the signal must come
        // within a second.
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 1000);
        qInfo("cancel took %lld ms", took.elapsed());
        QCOMPARE(finished.at(0).at(0).value<rtu::ScanEnd>(), rtu::ScanEnd::Cancelled);
        QVERIFY(scan.state().contains(QStringLiteral("已取消")));
        // The port is back at the rate it had before the scan, even though the scan was broken off
        // in the middle.
        QCOMPARE(port.settings(), QStringLiteral("19200,N,8,1"));
        QCOMPARE(port.rThreshold(), 1);
        QVERIFY(scan.named<QPushButton>("cmdScanStart")->isEnabled());
        // The last progress value shows that the scan stopped early and did not run to its end.
        QVERIFY(progress.last().at(0).toInt() < 10);
    }

    void unplugEndsTheScan()
    {
        WindowFixture f;
        QVERIFY(f.started);
        rtu::SerialComm &port = *f.window->context().port;
        ScanControls scan(f);
        QSignalSpy finished(&scan.window->scan(), &rtu::BusScan::finished);
        // The simulator is stopped from inside the progress signal, after the second probe, so the
        // line disappears in the middle of the scan and not before it. The equality makes this
        // happen at one step only.
        connect(&scan.window->scan(), &rtu::BusScan::progress, this, [&f](int done) {
            if (done == 2)
                f.sim.stop();
        });
        scan.named<QPushButton>("cmdScanStart")->click();
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 5000);
        // A lost port is reported as an end of its own, distinct from a cancelled scan.
        QCOMPARE(finished.at(0).at(0).value<rtu::ScanEnd>(), rtu::ScanEnd::PortLost);
        QCOMPARE(scan.state(), QStringLiteral("串口已断开，扫描已停止"));
        QCOMPARE(port.settings(), QStringLiteral("19200,N,8,1"));
        // The loss is told in the state label alone; no message box may come up.
        QVERIFY(f.prompt.calls.isEmpty());
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::addColumn<bool>("anyBaud");
        QTest::addColumn<bool>("portOpen");
        QTest::addColumn<QString>("said");
        // Each row breaks one condition and keeps the others valid, so the expected words can only
        // come from that one check.
        QTest::newRow("address 0") << "0" << "5" << true << true << "地址范围";
        QTest::newRow("address 250") << "1" << "250" << true << true << "地址范围";
        QTest::newRow("first above last") << "9" << "3" << true << true << "地址范围";
        // The text is the Chinese numeral one: a number to a reader, but not made of digits.
        QTest::newRow("not a number") << "一" << "3" << true << true << "地址范围";
        QTest::newRow("no baud rate") << "1" << "3" << false << true << "波特率";
        QTest::newRow("port closed") << "1" << "3" << true << false << "串口未打开";
    }
    void refusals()
    {
        QFETCH(QString, first);
        QFETCH(QString, last);
        QFETCH(bool, anyBaud);
        QFETCH(bool, portOpen);
        QFETCH(QString, said);
        WindowFixture f;
        QVERIFY(f.started);
        // The fixture opens the port by itself, so the row for a closed port has to close it again
        // before the scan starts.
        if (!portOpen)
            f.window->context().port->setPortOpen(false);
        ScanControls scan(f);
        scan.named<QLineEdit>("txtScanFirst")->setText(first);
        scan.named<QLineEdit>("txtScanLast")->setText(last);
        // Both rates follow the same flag: either two are chosen or none.
        scan.named<QCheckBox>("chkScan9600")->setChecked(anyBaud);
        scan.named<QCheckBox>("chkScan19200")->setChecked(anyBaud);
        timer(f, "Timer7")->setInterval(60000);
        // A scan that starts switches this timer off, so finding it still enabled at the end shows
        // that the refusal came before that step.
        timer(f, "Timer7")->setEnabled(true);
        QSignalSpy written(&f.window->road(), &rtu::Road::requestWritten);
        scan.named<QPushButton>("cmdScanStart")->click();
        // Checked right after the click without waiting: a refusal is decided at once and sends
        // nothing.
        QVERIFY2(scan.state().contains(said), qPrintable(scan.state()));
        QVERIFY(!scan.window->scan().running());
        QCOMPARE(written.count(), 0);
        // A refused scan leaves the loops alone.
        QVERIFY(timer(f, "Timer7")->enabled());
    }
};

QTEST_MAIN(TestScanWindow)
#include "tst_scanwindow.moc"
