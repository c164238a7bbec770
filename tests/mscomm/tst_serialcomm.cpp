// SPDX-License-Identifier: GPL-3.0-or-later
// The serial component over a real pseudo-terminal pair: the test plays the module on the
// master end.
#include "cputime.h"
#include "mscomm/serialcomm.h"
#include "mscomm/waitms.h"
#include "programdir.h"
#include "ptypair.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

using testsupport::cpuSeconds;
using testsupport::ProgramDir;
using testsupport::PtyPair;

namespace {

// Bytes the system holds for the slave end that no reader has taken yet. A second descriptor
// of the slave sees the same input queue; polling it waits until the bytes have got there.
int pendingAtSlave(const QString &slave, int expected)
{
    // O_NOCTTY keeps the terminal from becoming the controlling one of the test process, and
    // O_NONBLOCK keeps the open from waiting on the line.
    const int fd = ::open(QFile::encodeName(slave).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return -1;
    int pending = 0;
    // A silent line is given up after 100 polls of up to 20 ms, about two seconds; the loop ends
    // early as soon as the expected count is there.
    for (int pass = 0; pass < 100 && pending < expected; ++pass) {
        pollfd p{fd, POLLIN, 0};
        poll(&p, 1, 20);
        // FIONREAD counts the queued bytes without taking them, so the component under test can
        // still read them afterwards. Each pass overwrites the count; nothing is summed.
        ioctl(fd, FIONREAD, &pending);
    }
    ::close(fd);
    // After a timeout this is the smaller number actually seen, and -1 stands for a slave that
    // could not be opened, so callers have to check the value.
    return pending;
}

} // namespace

// Tests of rtu::SerialComm in which each slot builds its own component, and a slot ending in _data
// supplies the rows for the slot it is named after. Where a PtyPair is declared before the
// component, the component is destroyed first and so closes its port while the master end still
// exists.
class TestSerialComm : public QObject {
    Q_OBJECT

private:
    // A component whose port 1 opens the slave end of pty.
    void openOn(rtu::SerialComm &port, const ProgramDir &dir, const PtyPair &pty)
    {
        // A failed check in this helper returns from the helper alone: the calling test is marked
        // as failed but carries on with its next line.
        QVERIFY(pty.isValid());
        // Each line of ports.set is a port number, a comma and a device path. It has to be written
        // before the port is opened, because the open looks the device up there. Other tests end
        // the line with a bare newline, which must work as well.
        QVERIFY(dir.write(QStringLiteral("ports.set"), "1," + pty.slavePath().toLocal8Bit() + "\r\n"));
        port.setProgramDir(dir.path());
        QVERIFY(port.setCommPort(1));
        QVERIFY(port.setSettings(QStringLiteral("19200,N,8,1")));
        port.setPortOpen(true);
        QVERIFY2(port.portOpen(), qPrintable(port.lastOpenError()));
    }

private slots:
    void portNumbers_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("0 refused") << 0 << false;
        QTest::newRow("1 first") << 1 << true;
        QTest::newRow("17 above COM16") << 17 << true;
        QTest::newRow("25 last") << 25 << true;
        QTest::newRow("26 refused") << 26 << false;
        QTest::newRow("-1 refused") << -1 << false;
    }
    void portNumbers()
    {
        QFETCH(int, number);
        QFETCH(bool, accepted);
        rtu::SerialComm port;
        // Starting from 4 makes a refusal visible: 26 must return false and leave commPort() at 4,
        // while 17 must return true and replace it.
        QVERIFY(port.setCommPort(4));
        QCOMPARE(port.setCommPort(number), accepted);
        QCOMPARE(port.commPort(), accepted ? number : 4);
    }

    void settingsText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("19200,N,8,1") << "19200,N,8,1" << true;
        QTest::newRow("9600,N,8,1") << "9600,N,8,1" << true;
        QTest::newRow("4800 not offered but taken") << "4800,N,8,1" << true;
        QTest::newRow("lower case even 7 data 2 stop") << "9600,e,7,2" << true;
        QTest::newRow("odd mark space") << "1200,O,8,1.5" << true;
        // Accepted text is kept as it was given: settings() must return this row with its blanks,
        // and the lower-case row with its small e.
        QTest::newRow("blanks around fields") << " 9600 , N , 8 , 1 " << true;
        QTest::newRow("baud not a number") << "abc,N,8,1" << false;
        QTest::newRow("baud zero") << "0,N,8,1" << false;
        QTest::newRow("parity X") << "9600,X,8,1" << false;
        QTest::newRow("nine data bits") << "9600,N,9,1" << false;
        QTest::newRow("three stop bits") << "9600,N,8,3" << false;
        QTest::newRow("field missing") << "9600,N,8" << false;
        QTest::newRow("field too many") << "9600,N,8,1,1" << false;
        QTest::newRow("empty") << "" << false;
    }
    void settingsText()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        rtu::SerialComm port;
        QCOMPARE(port.setSettings(text), accepted);
        // A new component starts with 9600,N,8,1, and refused text must leave that in place. For
        // the row that passes this same text, the return value is therefore the sole evidence of
        // acceptance.
        QCOMPARE(port.settings(), accepted ? text : QStringLiteral("9600,N,8,1"));
    }

    void bytesReachTheLine()
    {
        PtyPair pty;
        ProgramDir dir;
        rtu::SerialComm port;
        openOn(port, dir, pty);
        // 0x0A would become 0x0D 0x0A on a cooked line; the frame must pass unchanged.
        const QByteArray frame = QByteArray::fromHex("010300000A0AC5CD");
        port.output(frame);
        // With newline translation the first eight bytes read would be 01 03 00 00 0D 0A 0D 0A, so
        // the comparison fails even though the number of bytes matches.
        QCOMPARE(pty.readExactly(frame.size()), frame);
    }

    void closedPortSendsNothing()
    {
        PtyPair pty;
        ProgramDir dir;
        rtu::SerialComm port;
        openOn(port, dir, pty);
        // The port is opened first so that number, settings and device are known to be good; being
        // closed is then the one reason left for output to send nothing.
        port.setPortOpen(false);
        QVERIFY(!port.portOpen());
        port.output(QByteArray::fromHex("0103"));
        QVERIFY(pty.read(100).isEmpty());
    }

    void thresholdEventFiresOnce()
    {
        PtyPair pty;
        ProgramDir dir;
        rtu::SerialComm port;
        openOn(port, dir, pty);
        QSignalSpy events(&port, &rtu::SerialComm::OnComm);
        port.setRThreshold(9);

        pty.write(QByteArray::fromHex("020404"));
        // The first three bytes must be in the buffer before the rest is written. Otherwise all
        // nine could arrive together and the case below the threshold would go untested.
        QTRY_COMPARE(port.inBufferCount(), 3);
        QVERIFY(!events.wait(100));

        // Six more bytes bring the count from 3 to exactly 9, so reaching the threshold is enough;
        // it need not be exceeded.
        pty.write(QByteArray::fromHex("09C4FF38CAC7"));
        QVERIFY(events.wait());
        QCOMPARE(port.commEvent(), rtu::SerialComm::ReceiveEvent);

        // Above the threshold already: more bytes are no new crossing.
        pty.write(QByteArray::fromHex("AABB"));
        // Nobody has called input(), so the nine bytes are still there and the two new ones make
        // 11.
        QTRY_COMPARE(port.inBufferCount(), 11);
        QVERIFY(!events.wait(100));
        QCOMPARE(events.count(), 1);

        // Once the buffer has been emptied the next arrival that reaches it raises it again.
        port.setInBufferCount(0);
        pty.write(QByteArray(9, '\x11'));
        QVERIFY(events.wait());
        QCOMPARE(events.count(), 2);
    }

    void thresholdZeroRaisesNothing()
    {
        PtyPair pty;
        ProgramDir dir;
        rtu::SerialComm port;
        openOn(port, dir, pty);
        QSignalSpy events(&port, &rtu::SerialComm::OnComm);
        port.setRThreshold(0);
        pty.write(QByteArray(20, '\x01'));
        // Waiting for all 20 bytes first shows that a threshold of zero switches off the event but
        // not the buffering, and that the silence checked next is not just a late arrival.
        QTRY_COMPARE(port.inBufferCount(), 20);
        QVERIFY(!events.wait(100));
    }

    void readLength_data()
    {
        QTest::addColumn<QByteArray>("buffered");
        QTest::addColumn<int>("inputLen");
        QTest::addColumn<QByteArray>("taken");
        QTest::addColumn<int>("left");
        const QByteArray reply = QByteArray::fromHex("02040409C4FF38CAC7");
        QTest::newRow("fewer than n: none, buffer kept") << reply.left(8) << 9 << QByteArray() << 8;
        QTest::newRow("exactly n") << reply << 9 << reply << 0;
        // The suffix is appended as a C string, which ends at the first zero byte, so extra bytes
        // written this way must not contain 00. Here 9 + 2 = 11 bytes are buffered, 9 are taken
        // and 2 stay.
        QTest::newRow("more than n: first n") << reply + "\x01\x02" << 9 << reply << 2;
        QTest::newRow("length 0 takes all") << reply + "\x01\x02" << 0 << reply + "\x01\x02" << 0;
    }
    void readLength()
    {
        QFETCH(QByteArray, buffered);
        QFETCH(int, inputLen);
        QFETCH(QByteArray, taken);
        QFETCH(int, left);
        PtyPair pty;
        ProgramDir dir;
        rtu::SerialComm port;
        openOn(port, dir, pty);
        pty.write(buffered);
        // input() returns nothing while fewer than inputLen bytes are buffered, so reading before
        // the whole write has arrived would make the row for exactly n fail at random.
        QTRY_COMPARE(port.inBufferCount(), int(buffered.size()));
        port.setInputLen(inputLen);
        QCOMPARE(port.input(), taken);
        QCOMPARE(port.inBufferCount(), left);
    }

    void discardTakesWhatTheSystemHolds()
    {
        PtyPair pty;
        ProgramDir dir;
        rtu::SerialComm port;
        openOn(port, dir, pty);
        QSignalSpy events(&port, &rtu::SerialComm::OnComm);
        // With a threshold of 1 a single byte that survived the discard would raise an event,
        // which gives the silence checked below its meaning.
        port.setRThreshold(1);
        // No event processing in between: the bytes are still in the system's queue, not
        // yet read by QSerialPort.
        pty.write(QByteArray::fromHex("0102030405"));
        // This helper waits in poll() and never runs the Qt event loop. A QTRY_ macro here would
        // process events, let QSerialPort read the bytes and destroy the situation being tested.
        QCOMPARE(pendingAtSlave(pty.slavePath(), 5), 5);
        port.setInBufferCount(0);
        QCOMPARE(pendingAtSlave(pty.slavePath(), 0), 0);
        QVERIFY(!events.wait(100));
        QCOMPARE(port.inBufferCount(), 0);

        pty.write(QByteArray::fromHex("AA"));
        QVERIFY(events.wait());
        port.setInputLen(0);
        // Length 0 takes the whole buffer, so getting AA alone proves that none of the five
        // discarded bytes came back and that the port still receives.
        QCOMPARE(port.input(), QByteArray::fromHex("AA"));
    }

    void discardUnsent()
    {
        PtyPair pty;
        ProgramDir dir;
        rtu::SerialComm port;
        openOn(port, dir, pty);
        // Nothing is waiting to be sent at this point; the discard must not disturb the output
        // that follows it.
        port.setOutBufferCount(0);
        port.output(QByteArray::fromHex("0104"));
        QCOMPARE(pty.readExactly(2), QByteArray::fromHex("0104"));
    }

    void peerGoingAwayClosesThePort()
    {
        ProgramDir dir;
        // Declared outside the block so that the same component outlives the first pty and can be
        // opened again on the second.
        rtu::SerialComm port;
        {
            PtyPair pty;
            openOn(port, dir, pty);
            QSignalSpy lost(&port, &rtu::SerialComm::portLost);
            port.setRThreshold(1);
            pty.closeMaster();
            // Nobody closes the port here: the component has to notice the hang-up while events
            // are processed, and report it once through portLost.
            QTRY_VERIFY(!port.portOpen());
            QCOMPARE(lost.count(), 1);
            QVERIFY(!port.lastOpenError().isEmpty());

            // A hung-up line that were left open would keep the loop busy: about a second of
            // waiting must cost next to no processor time.
            const double before = cpuSeconds();
            rtu::WaitMs(1000);
            const double spent = cpuSeconds() - before;
            // A loop spinning on the dead descriptor would use close to a full second of processor
            // time during the wait, well above the limit of 0.25 s.
            QVERIFY2(spent < 0.25, qPrintable(QStringLiteral("%1 s of CPU").arg(spent)));
            port.output(QByteArray::fromHex("01"));
            QVERIFY(!port.portOpen());
        }
        // The adapter comes back (on a new device): opening again works.
        PtyPair replugged;
        // openOn rewrites ports.set, so port 1 now leads to the new slave path.
        openOn(port, dir, replugged);
        port.output(QByteArray::fromHex("0104"));
        QCOMPARE(replugged.readExactly(2), QByteArray::fromHex("0104"));
    }

    // Another program gives up a port whose peer has gone, and is slow to remove its lock
    // file. Fresh ptys take the lowest free number, so holding every other one the test makes
    // reaches that program's number as soon as the system frees it: by then no lock of that
    // program may stand in the way of an open.
    void freedDeviceCarriesNoLock_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("port lost on the hang-up") << QStringLiteral("lost");
        QTest::newRow("port closed after the hang-up") << QStringLiteral("closed");
        QTest::newRow("component destroyed after the hang-up") << QStringLiteral("destroyed");
    }
    void freedDeviceCarriesNoLock()
    {
        QFETCH(QString, how);
        QProcess other;
        // The helper's error output goes straight to the test's own, which leaves its standard
        // output for the device path read below.
        other.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        other.start(QCoreApplication::applicationDirPath() + QStringLiteral("/lockdropper"), {how});
        QVERIFY2(other.waitForReadyRead(5000), qPrintable(other.errorString()));
        const QString device = QString::fromLocal8Bit(other.readLine()).trimmed();
        QVERIFY(device.startsWith(QStringLiteral("/dev/")));

        // Keeping the pairs alive keeps their numbers taken, so each new pair has to get a
        // different one.
        std::vector<std::unique_ptr<PtyPair>> held;
        bool reached = false;
        while (!reached && held.size() < 300) {
            // Sampled before the new pair is made, so that at least one pair is created after the
            // program has ended. Sampled afterwards, the program could exit in between and the
            // loop would stop without trying the number just freed.
            const bool ended = other.state() == QProcess::NotRunning;
            auto pty = std::make_unique<PtyPair>();
            QVERIFY(pty->isValid());
            if (pty->slavePath() == device) {
                ProgramDir dir;
                rtu::SerialComm port;
                openOn(port, dir, *pty);
                reached = true;
            }
            held.push_back(std::move(pty));
            if (ended)
                break;
            other.waitForFinished(10);
        }
        // waitForFinished() returns false for a process that has already ended, hence the look at
        // the state first.
        QVERIFY(other.state() == QProcess::NotRunning || other.waitForFinished(5000));
        QCOMPARE(other.exitStatus(), QProcess::NormalExit);
        QCOMPARE(other.exitCode(), 0);
    }

    void deviceRefusals()
    {
        ProgramDir dir;
        QVERIFY(dir.write(QStringLiteral("plain.txt"), "not a device"));
        QVERIFY(QFile::link(dir.file(QStringLiteral("plain.txt")), dir.file(QStringLiteral("link"))));
        // Port 1 is a plain file, 2 a link to it, 3 a path that does not exist and 4 a directory.
        // Adjacent literals join, so each line end and the next port number form one string.
        QVERIFY(dir.write(QStringLiteral("ports.set"),
                          "1," + dir.file(QStringLiteral("plain.txt")).toLocal8Bit() + "\r\n"
                          "2," + dir.file(QStringLiteral("link")).toLocal8Bit() + "\r\n"
                          "3," + dir.file(QStringLiteral("absent")).toLocal8Bit() + "\r\n"
                          "4," + dir.path().toLocal8Bit() + "\r\n"));
        rtu::SerialComm port;
        port.setProgramDir(dir.path());
        const struct {
            int n;
            // The expected texts mean "not a serial device" for ports 1, 2 and 4, and "does not
            // exist" for port 3. They are matched as parts of the message, so it may say more.
            const char *reason;
        } cases[] = {{1, "不是串行设备"}, {2, "不是串行设备"}, {3, "不存在"}, {4, "不是串行设备"}};
        for (const auto &c : cases) {
            QVERIFY(port.setCommPort(c.n));
            port.setPortOpen(true);
            QVERIFY(!port.portOpen());
            QVERIFY2(port.lastOpenError().contains(QString::fromUtf8(c.reason)),
                     qPrintable(port.lastOpenError()));
        }
        // A refused open must not have written anything into the file.
        QCOMPARE(dir.read(QStringLiteral("plain.txt")), QByteArray("not a device"));
    }

    void deviceInUse()
    {
        PtyPair pty;
        ProgramDir dir;
        rtu::SerialComm first;
        openOn(first, dir, pty);
        rtu::SerialComm second;
        // The same program directory gives the second component the same ports.set, so its port 1
        // is the pty the first one holds. The expected error text means "in use".
        second.setProgramDir(dir.path());
        second.setCommPort(1);
        second.setPortOpen(true);
        QVERIFY(!second.portOpen());
        QVERIFY2(second.lastOpenError().contains(QStringLiteral("占用")), qPrintable(second.lastOpenError()));
        QVERIFY(first.portOpen());
    }

    void linkToDeviceOpens()
    {
        PtyPair pty;
        ProgramDir dir;
        QVERIFY(QFile::link(pty.slavePath(), dir.file(QStringLiteral("by-id-link"))));
        QVERIFY(dir.write(QStringLiteral("ports.set"), "7," + dir.file(QStringLiteral("by-id-link")).toLocal8Bit() + "\n"));
        rtu::SerialComm port;
        port.setProgramDir(dir.path());
        QVERIFY(port.setCommPort(7));
        // The name reported is the path from ports.set, not the target of the link.
        QCOMPARE(port.deviceName(), dir.file(QStringLiteral("by-id-link")));
        port.setPortOpen(true);
        QVERIFY2(port.portOpen(), qPrintable(port.lastOpenError()));
        QVERIFY(port.lastOpenError().isEmpty());
    }

    void defaultDeviceNames()
    {
        ProgramDir dir;
        rtu::SerialComm port;
        port.setProgramDir(dir.path());
        // No ports.set is written here, so the name comes from the number less one: port 1 gives
        // ttyS0 and port 25 gives ttyS24. A number out of range gives an empty name.
        QCOMPARE(port.deviceNameFor(1), QStringLiteral("/dev/ttyS0"));
        QCOMPARE(port.deviceNameFor(25), QStringLiteral("/dev/ttyS24"));
        QVERIFY(port.deviceNameFor(0).isEmpty());
    }

    void portsSetReadAfreshAtEveryOpen()
    {
        PtyPair first;
        PtyPair second;
        ProgramDir dir;
        rtu::SerialComm port;
        openOn(port, dir, first);
        port.setPortOpen(false);
        QVERIFY(dir.write(QStringLiteral("ports.set"), "1," + second.slavePath().toLocal8Bit() + "\n"));
        // Neither the port number nor the program directory is set again, so the new device can
        // only come from reading the file once more.
        port.setPortOpen(true);
        QVERIFY(port.portOpen());
        port.output(QByteArray::fromHex("05"));
        QCOMPARE(second.readExactly(1), QByteArray::fromHex("05"));
        QVERIFY(first.read(50).isEmpty());
    }

    // A peer that never stops talking: the system has reported bytes, and before the link
    // comes to read them a discard (as before every request) has emptied the queue. The read
    // that then finds nothing is no lost port.
    void chatteringPeerKeepsThePort()
    {
        PtyPair pty;
        ProgramDir dir;
        rtu::SerialComm port;
        // Watching starts before the open, so a loss reported during the open would count too.
        QSignalSpy lost(&port, &rtu::SerialComm::portLost);
        openOn(port, dir, pty);
        for (int i = 0; i < 20; ++i) {
            pty.write(QByteArray(1, char(0x55)));
            QVERIFY(pendingAtSlave(pty.slavePath(), 1) >= 1);
            // Queued instead of called directly, so the discard runs during the wait below, when
            // the bytes have already been reported as readable.
            QMetaObject::invokeMethod(&port, [&port] { port.setInBufferCount(0); }, Qt::QueuedConnection);
            rtu::WaitMs(5);
        }
        // The message is built only when a signal was recorded, since first() must not be called
        // on an empty list.
        QVERIFY2(lost.isEmpty(), lost.isEmpty() ? "" : qPrintable(lost.first().first().toString()));
        QVERIFY(port.portOpen());
    }
};

// The tests need an event loop for the serial port and the signal spies but no display, so a core
// application is enough; it also provides the directory in which lockdropper is looked up.
QTEST_GUILESS_MAIN(TestSerialComm)
#include "tst_serialcomm.moc"
