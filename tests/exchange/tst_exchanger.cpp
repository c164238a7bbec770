// SPDX-License-Identifier: GPL-3.0-or-later
// The exchange engine over a real pseudo-terminal, against a peer that plays a script: for each
// attempt it reads the request and answers with bytes and pauses. Every row ends with a second
// exchange whose own reply must come through untouched, so nothing of the first (extra bytes, a
// late reply) is ever taken for it. The rules of doubt are tested here once, for every program:
// the reply-driven way (qt6400ctl, qt6400d) and the window's way (fixed waits, no retries).
#include "cputime.h"
#include "hex.h"
#include "exchange/exchanger.h"
#include "mscomm/serialcomm.h"
#include "ptypair.h"
#include "scriptedpeer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>

using rtu::ReplyVerdict;
using testsupport::cpuSeconds;
using testsupport::hex;
using testsupport::PtyPair;
using testsupport::ScriptedPeer;

Q_DECLARE_METATYPE(rtu::ReplyVerdict)
using Verdicts = QList<rtu::ReplyVerdict>;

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

// The bytes as one token of a script: the peer writes them with a single write, so they come in
// one read.
QString inOneWrite(const QString &bytes)
{
    return QString(bytes).remove(QLatin1Char(' '));
}

constexpr int TimeoutMs = 100;
constexpr int Baud = 19200;

// The window's policy for a channel of its ten-channel read.
rtu::Exchange windowRead()
{
    rtu::Exchange e;
    e.kind = rtu::RequestKind::ChannelRead;
    e.frame = Request;
    e.policy.timeoutMs = 300;
    e.policy.retries = 0;
    e.policy.holdMs = 400;
    e.policy.silenceMs = 100;
    e.policy.watchAfterReply = true;
    e.policy.gather = false;
    return e;
}

// The window's way: its caller waits for the line, processing events, and writes at once.
quint64 writeWhenFree(rtu::Exchanger &exchanger, const rtu::Exchange &exchange)
{
    QElapsedTimer clock;
    clock.start();
    while (!exchanger.lineFree() && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    return exchanger.write(exchange);
}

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
        // The verdict of each attempt as its record is closed: a reply taken while the line is
        // out of step is judged once its guard is over, never shown as good first.
        QTest::addColumn<Verdicts>("closed");
        using V = ReplyVerdict;

        QTest::newRow("exact reply") << QStringList{Reply} << ReplyVerdict::Good << 1 << Reply << 0 << Verdicts{V::Good};
        QTest::newRow("reply in three pieces")
            << QStringList{QStringLiteral("01 04 04 ~15 09 C4 FF ~15 38 F9 C7")} << ReplyVerdict::Good << 1 << Reply << 0
            << Verdicts{V::Good};
        QTest::newRow("exception 02 is an answer, not retried")
            << QStringList{ExceptionReply} << ReplyVerdict::Exception << 1 << ExceptionReply << 2 << Verdicts{V::Exception};
        QTest::newRow("bad CRC every time")
            << QStringList{BadCrcReply, BadCrcReply, BadCrcReply} << ReplyVerdict::BadCrc << 3 << BadCrcReply << 0
            << Verdicts{V::BadCrc, V::BadCrc, V::BadCrc};
        QTest::newRow("bad CRC, then a good reply")
            << QStringList{BadCrcReply, Reply} << ReplyVerdict::Good << 2 << Reply << 0 << Verdicts{V::BadCrc, V::Good};
        QTest::newRow("another address every time")
            << QStringList{OtherAddressReply, OtherAddressReply, OtherAddressReply} << ReplyVerdict::WrongAddress << 3
            << OtherAddressReply << 0 << Verdicts{V::WrongAddress, V::WrongAddress, V::WrongAddress};
        const QString cut = QStringLiteral("01 04 04 09");
        QTest::newRow("short then silent")
            << QStringList{cut, cut, cut} << ReplyVerdict::Short << 3 << cut << 0 << Verdicts{V::Short, V::Short, V::Short};
        QTest::newRow("silent: timeout and two retries")
            << QStringList{QString(), QString(), QString()} << ReplyVerdict::Missing << 3 << QString() << 0
            << Verdicts{V::Missing, V::Missing, V::Missing};
        QTest::newRow("silent once, then answered")
            << QStringList{QString(), Reply} << ReplyVerdict::Good << 2 << Reply << 0 << Verdicts{V::Missing, V::Good};
        QTest::newRow("extra bytes after the reply")
            << QStringList{Reply + QStringLiteral(" 55 AA 55")} << ReplyVerdict::Good << 1 << Reply << 0 << Verdicts{V::Good};
        // A whole second reply behind the first in one read: the first may have been late.
        QTest::newRow("a second reply in the same read")
            << QStringList{inOneWrite(Reply + Reply), Reply} << ReplyVerdict::Good << 2 << Reply << 0
            << Verdicts{V::Doubtful, V::Good};
        // The first attempt's reply comes after its timeout: it is thrown away, and the retry
        // gets its own.
        QTest::newRow("late reply of the first attempt")
            << QStringList{QStringLiteral("~%1 ").arg(TimeoutMs + 50) + LateReply, Reply} << ReplyVerdict::Good << 2
            << Reply << 0 << Verdicts{V::Missing, V::Good};
        // Later still: the late reply comes after the guard, inside the retry's exchange, and
        // the retry's own follows it. The first is out of step, the third attempt counts once the
        // line has stayed quiet after it; with its reply doubled (a whole second reply in the same
        // read) the retries are spent.
        const QString afterGuard = QStringLiteral("~%1 ").arg(2 * TimeoutMs + 50) + LateReply;
        QTest::newRow("late reply inside the retry's exchange")
            << QStringList{afterGuard, QStringLiteral("~5 ") + Reply, Reply} << ReplyVerdict::Good << 3 << Reply << 0
            << Verdicts{V::Missing, V::Doubtful, V::Good};
        QTest::newRow("replies out of step every time")
            << QStringList{afterGuard, QStringLiteral("~5 ") + Reply, inOneWrite(Reply + Reply)}
            << ReplyVerdict::Doubtful << 3 << Reply << 0 << Verdicts{V::Missing, V::Doubtful, V::Doubtful};
        // A module that takes 250 ms over each request, one after the other: its replies come
        // 250 ms apart, further apart than the requests. The late reply of the first attempt
        // comes inside the retry's exchange, and the retry's own follows it 250 ms later, still
        // inside the guard, which counts from the first attempt; the third attempt finds the
        // line run out.
        QTest::newRow("a module that queues, 250 ms a reply")
            << QStringList{QStringLiteral("~250 ") + LateReply, QStringLiteral("~250 ") + Reply, Reply}
            << ReplyVerdict::Good << 3 << Reply << 0 << Verdicts{V::Missing, V::Doubtful, V::Good};
    }
    void exchange()
    {
        QFETCH(QStringList, scripts);
        QFETCH(ReplyVerdict, fault);
        QFETCH(int, attempts);
        QFETCH(QString, reply);
        QFETCH(int, exceptionCode);
        QFETCH(Verdicts, closed);

        PtyPair pty;
        rtu::SerialComm port;
        openOn(port, pty);
        rtu::Exchanger exchanger(port.port());
        exchanger.setBaud(Baud);
        exchanger.setTimeoutMs(TimeoutMs);
        exchanger.setRetries(2);

        Verdicts verdicts;
        connect(&exchanger, &rtu::Exchanger::exchangeClosed, this,
                [&](const rtu::ExchangeRecord &r) { verdicts << r.verdict; });

        // The peer answers this row's attempts, then the follow-up exchange.
        ScriptedPeer peer(pty, scripts + QStringList{FollowUpReply});

        const rtu::ExchangeRecord outcome = exchanger.run(rtu::RequestKind::RegisterRead, Request);
        QCOMPARE(verdicts, closed);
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

    // The window's way: three channel reads, the first one's reply lost or late. The second
    // exchange comes while the line is out of step: its reply is doubtful from the moment it is
    // taken until the line has stayed quiet after it for the guard (at least the 400 ms hold, and
    // as long as it came after the first request); its record is closed once it is judged. The
    // third exchange finds the line back in step and its reply good at once.
    void windowWay_data()
    {
        QTest::addColumn<QStringList>("scripts");
        QTest::addColumn<ReplyVerdict>("second");
        QTest::newRow("first reply lost") << QStringList{QString(), Reply} << ReplyVerdict::Good;
        // The peer reads the second request only once the first one's late reply is out.
        QTest::newRow("late reply, then the second's own")
            << QStringList{QStringLiteral("~450 ") + LateReply, QStringLiteral("~30 ") + Reply} << ReplyVerdict::Doubtful;
        QTest::newRow("late reply, the second's own right behind it")
            << QStringList{QStringLiteral("~450 ") + inOneWrite(LateReply), inOneWrite(Reply)} << ReplyVerdict::Doubtful;
    }
    void windowWay()
    {
        QFETCH(QStringList, scripts);
        QFETCH(ReplyVerdict, second);
        PtyPair pty;
        rtu::SerialComm port;
        openOn(port, pty);
        rtu::Exchanger exchanger(port.port());
        exchanger.setBaud(Baud);
        QList<rtu::ExchangeRecord> closed;
        QHash<quint64, qint64> closedAtUs;
        connect(&exchanger, &rtu::Exchanger::exchangeClosed, this, [&](const rtu::ExchangeRecord &r) {
            closed << r;
            closedAtUs.insert(r.id, rtu::monotonicMicros());
        });
        bool doubtedAtOnce = false;
        quint64 secondId = 0;
        // Asked just after the reply was taken.
        connect(&exchanger, &rtu::Exchanger::bytesReceived, this, [&](const rtu::TrafficChunk &c) {
            if (secondId != 0 && c.exchange == secondId)
                QTimer::singleShot(0, this, [&] { doubtedAtOnce = doubtedAtOnce || exchanger.isDoubtful(secondId); });
        });
        QList<quint64> settled;
        connect(&exchanger, &rtu::Exchanger::exchangeSettled, this,
                [&](const rtu::ExchangeRecord &r) { settled << r.id; });
        ScriptedPeer peer(pty, scripts + QStringList{FollowUpReply});

        const quint64 first = writeWhenFree(exchanger, windowRead());
        QVERIFY(first != 0);
        secondId = writeWhenFree(exchanger, windowRead());
        QVERIFY(secondId != 0);
        QTRY_VERIFY_WITH_TIMEOUT(settled.contains(secondId), 5000);
        QVERIFY(exchanger.isDoubtful(secondId) == (second == ReplyVerdict::Doubtful));
        const quint64 third = writeWhenFree(exchanger, windowRead());
        QVERIFY(third != 0);
        QVERIFY(!exchanger.outOfStep());
        QTRY_VERIFY_WITH_TIMEOUT(settled.contains(third), 5000);
        peer.join();

        QCOMPARE(closed.size(), 3);
        QCOMPARE(closed[0].verdict, ReplyVerdict::Missing);
        QCOMPARE(closed[1].verdict, second);
        QVERIFY(doubtedAtOnce);
        if (second == ReplyVerdict::Good) {
            const qint64 judgedAfterUs = closedAtUs.value(secondId) - closed[1].lastByteUs;
            QVERIFY2(judgedAfterUs >= 400000, qPrintable(QString::number(judgedAfterUs)));
        }
        QCOMPARE(closed[2].verdict, ReplyVerdict::Good);
        QCOMPARE(closed[2].reply, bytesOf(FollowUpReply));
        QVERIFY(!exchanger.isDoubtful(third));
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
