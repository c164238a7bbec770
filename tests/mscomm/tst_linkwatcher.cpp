// SPDX-License-Identifier: GPL-3.0-or-later
// The port kept through an unplug: the simulator's pty goes away and comes back under another
// /dev/pts number behind the same link, as an adapter does behind its /dev/serial/by-id name.
#include "mscomm/linkwatcher.h"
#include "mscomm/serialcomm.h"
#include "mscomm/waitms.h"
#include "cputime.h"
#include "programdir.h"
#include "simprocess.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <memory>

using testsupport::ProgramDir;
using testsupport::SimProcess;

// Runs the link watcher against simulator processes reached through a symbolic link, which plays
// the part of an adapter's stable device name. Each test opens port 2 by that link, stops the
// simulator to provoke the loss and then varies what follows: the device returns, another port is
// picked, the operator reopens the port, or the program quits. Events are collected with a signal
// spy, and waits are measured in the watcher's own retry period. The link path stays the same
// throughout while the pty behind it changes.
class TestLinkWatcher : public QObject {
    Q_OBJECT

    ProgramDir dir_;
    QString link_;
    std::unique_ptr<SimProcess> sim_;
    // Used only where the device must come back under another pty number.
    std::unique_ptr<SimProcess> second_;

    // Also called within a test to bring the device back. The old simulator has been stopped by
    // then, as the assignment destroys its object only after the new one is constructed.
    void startSim()
    {
        sim_ = std::make_unique<SimProcess>(QStringList{QStringLiteral("--link"), link_});
        QVERIFY(!sim_->devicePath().isEmpty());
    }

    // The watcher is created before this call in each test, so it is present for the whole life of
    // the connection.
    void openThroughLink(rtu::SerialComm &port)
    {
        port.setProgramDir(dir_.path());
        QVERIFY(port.setCommPort(2));
        QVERIFY(port.setSettings(QStringLiteral("19200,N,8,1")));
        port.setPortOpen(true);
        QVERIFY2(port.portOpen(), qPrintable(port.lastOpenError()));
    }

private slots:
    void init()
    {
        link_ = dir_.file(QStringLiteral("usb-FTDI_FT232R_USB_UART_A10KXYZ1-if00-port0"));
        QVERIFY(dir_.write(QStringLiteral("ports.set"), "2," + link_.toLocal8Bit() + "\r\n"));
        startSim();
    }
    void cleanup()
    {
        sim_.reset();
        second_.reset();
        // The directory is kept from test to test, and one test makes the link itself, so it is
        // removed here before the next init().
        QFile::remove(link_);
    }

    void reopensByTheConfiguredName()
    {
        rtu::SerialComm port;
        rtu::LinkWatcher watcher(port);
        QSignalSpy events(&watcher, &rtu::LinkWatcher::linkEvent);
        openThroughLink(port);
        // Resolved while the link still exists; compared later to prove that the device really
        // changed.
        const QString before = QFileInfo(link_).canonicalFilePath();
        // Distinctive values, to be found again after the reconnection.
        port.setRThreshold(3);
        port.setInputLen(7);

        second_ = std::make_unique<SimProcess>();
        QVERIFY(!second_->devicePath().isEmpty());
        QCOMPARE(sim_->stop(), 0);
        QVERIFY(!QFileInfo::exists(link_));
        QTRY_COMPARE(events.count(), 1);
        auto lost = events.at(0).at(0).value<rtu::LinkEvent>();
        QCOMPARE(lost.kind, rtu::LinkEvent::Kind::Lost);
        QCOMPARE(lost.text, QStringLiteral("串口已断开"));
        QCOMPARE(lost.port, 2);
        // The event names the configured link, not the pty it pointed to.
        QCOMPARE(lost.device, link_);
        QVERIFY(!lost.detail.isEmpty());
        QVERIFY(!port.portOpen());
        QVERIFY(watcher.waiting());

        // Nobody there for a few tries: waiting costs next to no processor time.
        const double cpu = testsupport::cpuSeconds();
        // Longer than two retry periods, so failed tries fall within the measured time. They must
        // raise no events of their own.
        rtu::WaitMs(2 * rtu::LinkWatcher::RetryMs + 200);
        QVERIFY2(testsupport::cpuSeconds() - cpu < 0.1, "the wait for the adapter spins");
        QCOMPARE(events.count(), 1);

        // The adapter comes back as another device behind the same link: the second simulator's
        // pty, started while the first still held its own, so their numbers differ.
        QVERIFY(QFile::link(second_->devicePath(), link_));
        QVERIFY(QFileInfo(link_).canonicalFilePath() != before);
        QTRY_COMPARE_WITH_TIMEOUT(events.count(), 2, 3 * rtu::LinkWatcher::RetryMs);
        const auto back = events.at(1).at(0).value<rtu::LinkEvent>();
        QCOMPARE(back.kind, rtu::LinkEvent::Kind::Reconnected);
        QCOMPARE(back.text, QStringLiteral("串口已重新连接"));
        QCOMPARE(back.device, link_);
        QVERIFY(back.timeUs > lost.timeUs);
        QVERIFY(port.portOpen());
        QVERIFY(!watcher.waiting());
        // The component comes back as it was left.
        QCOMPARE(port.rThreshold(), 3);
        QCOMPARE(port.inputLen(), 7);
        QCOMPARE(port.settings(), QStringLiteral("19200,N,8,1"));

        // And it carries a request to the new simulator: address 1, channel 1, one register.
        port.setInputLen(0);
        // Empties the buffer so that the count below is the reply alone: address, function, byte
        // count, 2 data bytes and 2 CRC bytes, 7 in all.
        port.setInBufferCount(0);
        port.output(QByteArray::fromHex("01040101000161F6"));
        QTRY_COMPARE(port.inBufferCount(), 7);
    }

    void anotherPortPickedEndsTheWait()
    {
        rtu::SerialComm port;
        rtu::LinkWatcher watcher(port);
        QSignalSpy events(&watcher, &rtu::LinkWatcher::linkEvent);
        openThroughLink(port);
        QCOMPARE(sim_->stop(), 0);
        QTRY_VERIFY(watcher.waiting());
        // Port 3 has no entry in ports.set. Choosing it is enough to end the wait, without opening
        // it.
        QVERIFY(port.setCommPort(3));
        QTRY_VERIFY_WITH_TIMEOUT(!watcher.waiting(), 2 * rtu::LinkWatcher::RetryMs);
        startSim();
        // Port 2's device is back for more than a full retry period, so a retry still running
        // would open the port or add an event.
        rtu::WaitMs(rtu::LinkWatcher::RetryMs + 200);
        QVERIFY(!port.portOpen());
        QCOMPARE(events.count(), 1);
    }

    void operatorReopeningCountsAsBack()
    {
        rtu::SerialComm port;
        rtu::LinkWatcher watcher(port);
        QSignalSpy events(&watcher, &rtu::LinkWatcher::linkEvent);
        openThroughLink(port);
        QCOMPARE(sim_->stop(), 0);
        QTRY_VERIFY(watcher.waiting());
        startSim();
        // Opened by hand, not by a retry. The watcher must still report a second event and leave
        // the port open.
        port.setPortOpen(true);
        QVERIFY(port.portOpen());
        QTRY_COMPARE_WITH_TIMEOUT(events.count(), 2, 2 * rtu::LinkWatcher::RetryMs);
        QVERIFY(port.portOpen());
    }

    void noRetryAfterQuitting()
    {
        rtu::SerialComm port;
        rtu::LinkWatcher watcher(port);
        openThroughLink(port);
        QCOMPARE(sim_->stop(), 0);
        QTRY_VERIFY(watcher.waiting());
        startSim();
        rtu::setQuitting(true);
        // Runs the event loop past a retry period with the device present, so only the quitting
        // flag keeps the port closed.
        QTest::qWait(rtu::LinkWatcher::RetryMs + 200);
        // The flag outlives this test's objects. It is cleared before the checks because a failing
        // QVERIFY returns at once and would leave it set for whatever runs next.
        rtu::setQuitting(false);
        QVERIFY(!port.portOpen());
        QVERIFY(!watcher.waiting());
    }
};

QTEST_GUILESS_MAIN(TestLinkWatcher)
#include "tst_linkwatcher.moc"
