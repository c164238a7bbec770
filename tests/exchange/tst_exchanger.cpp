// SPDX-License-Identifier: GPL-3.0-or-later
// The reply-driven exchange over a real pseudo-terminal, against a peer that plays a script:
// for each attempt it reads the request and answers with bytes and pauses. Every row ends with
// a second exchange whose own reply must come through untouched, so nothing of the first
// (extra bytes, a late reply) is ever taken for it.
#include "cputime.h"
#include "hex.h"
#include "exchange/exchanger.h"
#include "mscomm/serialcomm.h"
#include "ptypair.h"
#include "scriptedpeer.h"

#include <QElapsedTimer>
#include <QTest>

#include <atomic>
#include <chrono>
#include <thread>

using rtu::ReplyVerdict;
using testsupport::cpuSeconds;
using testsupport::hex;
using testsupport::PtyPair;
using testsupport::ScriptedPeer;

Q_DECLARE_METATYPE(rtu::ReplyVerdict)

namespace {

// Register read of channel 1, start 1, two registers, and its answers. CRCs from an
// independent CRC-16/MODBUS routine.
const QByteArray Request = hex("01 04 01 01 00 02 21 F7");
const QString Reply = QStringLiteral("01 04 04 09 C4 FF 38 F9 C7");
const QString BadCrcReply = QStringLiteral("01 04 04 09 C4 FF 38 06 C7");
const QString OtherAddressReply = QStringLiteral("02 04 04 09 C4 FF 38 CA C7");
const QString ExceptionReply = QStringLiteral("01 84 02 C2 C1");
const QString LateReply = QStringLiteral("01 04 04 11 11 22 22 36 04");
const QString FollowUpReply = QStringLiteral("01 04 04 33 33 44 44 37 FC");

QByteArray bytesOf(const QString &script)
{
    return hex(script.toLatin1().constData());
}

constexpr int TimeoutMs = 100;
constexpr int Baud = 19200;

} // namespace

class TestExchanger : public QObject {
    Q_OBJECT

private:
    void openOn(rtu::SerialComm &port, const PtyPair &pty)
    {
        QVERIFY(pty.isValid());
        port.setDevice(pty.slavePath());
        QVERIFY(port.setSettings(QStringLiteral("19200,N,8,1")));
        port.setPortOpen(true);
        QVERIFY2(port.portOpen(), qPrintable(port.lastOpenError()));
    }

private slots:
    void exchange_data()
    {
        QTest::addColumn<QStringList>("scripts");
        QTest::addColumn<ReplyVerdict>("fault");
        QTest::addColumn<int>("attempts");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<int>("exceptionCode");
        QTest::addColumn<int>("retries");

        QTest::newRow("exact reply") << QStringList{Reply} << ReplyVerdict::Good << 1 << Reply << 0 << 2;
        QTest::newRow("reply in three pieces")
            << QStringList{QStringLiteral("01 04 04 ~15 09 C4 FF ~15 38 F9 C7")} << ReplyVerdict::Good << 1 << Reply << 0 << 2;
        QTest::newRow("exception 02 is an answer, not retried")
            << QStringList{ExceptionReply} << ReplyVerdict::Exception << 1 << ExceptionReply << 2 << 2;
        QTest::newRow("bad CRC every time")
            << QStringList{BadCrcReply, BadCrcReply, BadCrcReply} << ReplyVerdict::BadCrc << 3 << BadCrcReply << 0 << 2;
        QTest::newRow("bad CRC, then a good reply")
            << QStringList{BadCrcReply, Reply} << ReplyVerdict::Good << 2 << Reply << 0 << 2;
        QTest::newRow("another address every time")
            << QStringList{OtherAddressReply, OtherAddressReply, OtherAddressReply} << ReplyVerdict::WrongAddress << 3
            << OtherAddressReply << 0 << 2;
        const QString cut = QStringLiteral("01 04 04 09");
        QTest::newRow("short then silent") << QStringList{cut, cut, cut} << ReplyVerdict::Short << 3 << cut << 0 << 2;
        QTest::newRow("silent: timeout and two retries")
            << QStringList{QString(), QString(), QString()} << ReplyVerdict::Missing << 3 << QString() << 0 << 2;
        QTest::newRow("silent once, then answered") << QStringList{QString(), Reply} << ReplyVerdict::Good << 2 << Reply << 0 << 2;
        QTest::newRow("extra bytes after the reply")
            << QStringList{Reply + QStringLiteral(" 55 AA 55")} << ReplyVerdict::Good << 1 << Reply << 0 << 2;
        // The first attempt's reply comes after its timeout: it is thrown away, and the retry
        // gets its own.
        QTest::newRow("late reply of the first attempt")
            << QStringList{QStringLiteral("~%1 ").arg(TimeoutMs + 50) + LateReply, Reply} << ReplyVerdict::Good << 2
            << Reply << 0 << 2;
        // Later still: the late reply comes after the guard, inside the retry's exchange, and
        // the retry's own follows it. The first is out of step, the third attempt counts once the
        // line has stayed quiet after it.
        const QString afterGuard = QStringLiteral("~%1 ").arg(2 * TimeoutMs + 50) + LateReply;
        QTest::newRow("late reply inside the retry's exchange")
            << QStringList{afterGuard, QStringLiteral("~5 ") + Reply, Reply} << ReplyVerdict::Good << 3 << Reply << 0 << 2;
        // The last attempt takes the late reply and its own follows inside the guard: the
        // exchange ends out of step, and what it took is nobody's reading.
        QTest::newRow("replies out of step when the retries are spent")
            << QStringList{afterGuard, QStringLiteral("~5 ") + Reply} << ReplyVerdict::Doubtful << 2 << LateReply << 0 << 1;
    }
    void exchange()
    {
        QFETCH(QStringList, scripts);
        QFETCH(ReplyVerdict, fault);
        QFETCH(int, attempts);
        QFETCH(QString, reply);
        QFETCH(int, exceptionCode);
        QFETCH(int, retries);

        PtyPair pty;
        rtu::SerialComm port;
        openOn(port, pty);
        rtu::Exchanger exchanger(port.port());
        exchanger.setBaud(Baud);
        exchanger.setTimeoutMs(TimeoutMs);
        exchanger.setRetries(retries);

        // The peer answers this row's attempts, then the follow-up exchange.
        ScriptedPeer peer(pty, scripts + QStringList{FollowUpReply});

        const rtu::ExchangeRecord outcome = exchanger.run(rtu::RequestKind::RegisterRead, Request);
        QCOMPARE(outcome.verdict, fault);
        QCOMPARE(int(outcome.exceptionCode), exceptionCode);
        QCOMPARE(outcome.attempts, attempts);
        QCOMPARE(outcome.reply, bytesOf(reply));
        QVERIFY(!outcome.portLost);

        const rtu::ExchangeRecord next = exchanger.run(rtu::RequestKind::RegisterRead, Request);
        QCOMPARE(next.verdict, ReplyVerdict::Good);
        QCOMPARE(next.reply, bytesOf(FollowUpReply));
        QCOMPARE(next.attempts, 1);
        peer.join();
        QCOMPARE(peer.requestsSeen(), attempts + 1);
    }

    // The line stays silent for 3.5 characters (1.82 ms at 19200 baud) between a reply's last
    // byte and the next request: timed from the last byte the exchanger took to its next write.
    void silenceBetweenRequests()
    {
        PtyPair pty;
        rtu::SerialComm port;
        openOn(port, pty);
        rtu::Exchanger exchanger(port.port());
        exchanger.setBaud(Baud);
        QCOMPARE(exchanger.frameGapUs(), qint64(1823));
        ScriptedPeer peer(pty, {Reply, Reply, Reply, Reply});
        qint64 lastByteUs = -1;
        for (int i = 0; i < 4; ++i) {
            const rtu::ExchangeRecord outcome = exchanger.run(rtu::RequestKind::RegisterRead, Request);
            QVERIFY(outcome.ok());
            if (lastByteUs >= 0) {
                const qint64 gap = outcome.writtenUs - lastByteUs;
                QVERIFY2(gap >= exchanger.frameGapUs(), qPrintable(QString::number(gap)));
            }
            lastByteUs = outcome.lastByteUs;
        }
    }

    // A long timeout shows that the exchange ends with the reply's last byte, not at the
    // timeout: a whole reply, an exception (five bytes) and a reply with bytes behind it.
    void endsWithTheReply_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("good");
        QTest::newRow("whole reply") << Reply << true;
        QTest::newRow("exception") << ExceptionReply << false;
        QTest::newRow("reply with bytes behind it") << Reply + QStringLiteral(" 01 02 03 04 05 06") << true;
    }
    void endsWithTheReply()
    {
        QFETCH(QString, script);
        QFETCH(bool, good);
        PtyPair pty;
        rtu::SerialComm port;
        openOn(port, pty);
        rtu::Exchanger exchanger(port.port());
        exchanger.setBaud(Baud);
        exchanger.setTimeoutMs(5000);
        ScriptedPeer peer(pty, {script});
        QElapsedTimer clock;
        clock.start();
        const rtu::ExchangeRecord outcome = exchanger.run(rtu::RequestKind::RegisterRead, Request);
        QVERIFY2(clock.elapsed() < 2500, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(outcome.ok(), good);
        QCOMPARE(outcome.attempts, 1);
    }

    // Waiting out timeouts and the late-reply guard blocks in the event loop.
    void waitsWithoutSpinning()
    {
        PtyPair pty;
        rtu::SerialComm port;
        openOn(port, pty);
        rtu::Exchanger exchanger(port.port());
        exchanger.setBaud(Baud);
        exchanger.setTimeoutMs(300);
        exchanger.setRetries(1);
        const double before = cpuSeconds();
        QElapsedTimer clock;
        clock.start();
        const rtu::ExchangeRecord outcome = exchanger.run(rtu::RequestKind::RegisterRead, Request);
        const double used = cpuSeconds() - before;
        QCOMPARE(outcome.verdict, ReplyVerdict::Missing);
        QCOMPARE(outcome.attempts, 2);
        QVERIFY(clock.elapsed() >= 900); // two timeouts and the guard between them
        QVERIFY2(used < 0.1, qPrintable(QString::number(used)));
    }

    // A peer that never falls silent cannot hold the exchange for ever: the retry goes out a
    // while after its silence was due, and the noise fails the reply check.
    void chatteringLine()
    {
        PtyPair pty;
        rtu::SerialComm port;
        openOn(port, pty);
        rtu::Exchanger exchanger(port.port());
        exchanger.setBaud(Baud);
        exchanger.setTimeoutMs(50);
        exchanger.setRetries(1);
        std::atomic<bool> stop = false;
        std::thread noise([&] {
            while (!stop) {
                pty.write(QByteArray(1, char(0x55)));
                pty.read(1, 0); // whatever the exchanger sent
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        QElapsedTimer clock;
        clock.start();
        const rtu::ExchangeRecord outcome = exchanger.run(rtu::RequestKind::RegisterRead, Request);
        const qint64 elapsed = clock.elapsed();
        stop = true;
        noise.join();
        QCOMPARE(outcome.attempts, 2);
        QCOMPARE(outcome.verdict, ReplyVerdict::WrongAddress);
        QVERIFY2(elapsed < 5000, qPrintable(QString::number(elapsed)));
    }

    // A byte every 50 ms: after the first attempt the line never stays quiet for the guard, the
    // retry goes out after the longest wait and, failing, is the last; the stray bytes of each
    // wait are reported together.
    void neverQuietLine()
    {
        PtyPair pty;
        rtu::SerialComm port;
        openOn(port, pty);
        rtu::Exchanger exchanger(port.port());
        exchanger.setBaud(Baud);
        exchanger.setTimeoutMs(200);
        exchanger.setRetries(2);
        int strayReports = 0;
        connect(&exchanger, &rtu::Exchanger::strayDiscarded, this, [&] { ++strayReports; });
        testsupport::ChatteringPeer noise(pty, 50);
        QElapsedTimer clock;
        clock.start();
        const rtu::ExchangeRecord outcome = exchanger.run(rtu::RequestKind::RegisterRead, Request);
        const qint64 elapsed = clock.elapsed();
        noise.stop();
        QVERIFY(outcome.lineNeverQuiet);
        QVERIFY(!outcome.ok());
        QCOMPARE(outcome.attempts, 2);
        QVERIFY2(outcome.strayBytes >= 15, qPrintable(QString::number(outcome.strayBytes)));
        QVERIFY2(strayReports <= outcome.attempts + 1, qPrintable(QString::number(strayReports)));
        // The guard and the longest wait, and two timeouts.
        QVERIFY2(elapsed >= rtu::Exchanger::LongestLineWaitMs + 200, qPrintable(QString::number(elapsed)));
        QVERIFY2(elapsed < 2500, qPrintable(QString::number(elapsed)));
    }

    void closedPort()
    {
        rtu::SerialComm port;
        rtu::Exchanger exchanger(port.port());
        const rtu::ExchangeRecord outcome = exchanger.run(rtu::RequestKind::RegisterRead, Request);
        QVERIFY(outcome.portLost);
        QCOMPARE(outcome.attempts, 0);
        QVERIFY(!outcome.ok());
    }
};

QTEST_GUILESS_MAIN(TestExchanger)
#include "tst_exchanger.moc"
