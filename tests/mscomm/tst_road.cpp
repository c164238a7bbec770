// SPDX-License-Identifier: GPL-3.0-or-later
// The request road against the real qt6400-sim: what it records of each exchange, the
// statistics a scripted run leaves, and the rule that a late reply never reaches the next
// request.
#include "acquisition/registerread.h"
#include "address/addressframes.h"
#include "modbus/framecodec.h"
#include "modbus/replycheck.h"
#include "mscomm/road.h"
#include "mscomm/serialcomm.h"
#include "programdir.h"
#include "ptypair.h"
#include "scriptedpeer.h"
#include "serials/serialframes.h"
#include "simprocess.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <memory>

using testsupport::ChatteringPeer;
using testsupport::ProgramDir;
using testsupport::PtyPair;
using testsupport::ScriptedPeer;
using testsupport::SimProcess;

Q_DECLARE_METATYPE(rtu::Request)

namespace {

// The road with its port open on a simulator started with args.
struct Line {
    explicit Line(const QStringList &args) : sim(args)
    {
        if (!sim.isRunning())
            return;
        dir.writeDefaults(1, sim.devicePath());
        port.setProgramDir(dir.path());
        port.setCommPort(1);
        port.setSettings(QStringLiteral("19200,N,8,1"));
        port.setPortOpen(true);
    }
    bool ready() const { return sim.isRunning() && port.portOpen(); }

    // Sends request and returns its closing record.
    std::optional<rtu::ExchangeRecord> exchange(const rtu::Request &request, int timeoutMs = 3000)
    {
        QSignalSpy closed(&road, &rtu::Road::exchangeClosed);
        if (road.send(request) == 0 || !closed.wait(timeoutMs))
            return std::nullopt;
        return closed.at(0).at(0).value<rtu::ExchangeRecord>();
    }

    SimProcess sim;
    ProgramDir dir;
    rtu::SerialComm port;
    rtu::LinkState state;
    rtu::Road road{port, state};
};

// The road with its port open on a pty whose other end the test plays.
struct PtyLine {
    PtyLine()
    {
        port.setDevice(pty.slavePath());
        port.setSettings(QStringLiteral("19200,N,8,1"));
        port.setPortOpen(true);
    }
    bool ready() const { return pty.isValid() && port.portOpen(); }

    PtyPair pty;
    rtu::SerialComm port;
    rtu::LinkState state;
    rtu::Road road{port, state};
};

// Register read of channel 1, two registers from 1, and replies to it with two values each.
const QString ReplyA = QStringLiteral("01 04 04 09 C4 FF 38 F9 C7");
const QString ReplyB = QStringLiteral("01 04 04 11 11 22 22 36 04");

std::array<quint8, 8> romCode()
{
    return {0x28, 0xFF, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC};
}

} // namespace

class TestRoad : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void records_data();
    void records();
    void sentAndReceivedInOrder();
    void statistics();
    void lateReplyHeldFromNextRequest();
    void sendStepsOnClosedPort();
    void bytesAfterTheReply();
    void bytesAfterTheHold();
    void lineNeverQuiet();
};

void TestRoad::initTestCase()
{
    qRegisterMetaType<rtu::ExchangeRecord>();
    qRegisterMetaType<rtu::TrafficChunk>();
}

void TestRoad::records_data()
{
    QTest::addColumn<QStringList>("simArgs");
    QTest::addColumn<rtu::Request>("request");
    QTest::addColumn<int>("awaited");
    QTest::addColumn<int>("received");
    QTest::addColumn<int>("verdict");
    QTest::addColumn<int>("reason");

    using rtu::CloseReason;
    using rtu::ReplyVerdict;
    const QStringList clean;
    QTest::newRow("register read")
        << clean << acquisition::registerRead(1, 4, 1, 2, 1) << 9 << 9 << int(ReplyVerdict::Good)
        << int(CloseReason::Complete);
    QTest::newRow("channel read")
        << clean << acquisition::channelRead(1, 4, 1, 16, 7) << 37 << 37 << int(ReplyVerdict::Good)
        << int(CloseReason::Complete);
    QTest::newRow("serial-number read")
        << clean << serials::readSerials(1, 1, 16) << 133 << 133 << int(ReplyVerdict::Good)
        << int(CloseReason::Complete);
    QTest::newRow("serial-number write")
        << clean << serials::writeSerial(1, 1, 1, romCode()) << 14 << 14
        << int(ReplyVerdict::Good) << int(CloseReason::Complete);
    QTest::newRow("address read")
        << clean << address::readAddress() << 7 << 7 << int(ReplyVerdict::Good)
        << int(CloseReason::Complete);
    QTest::newRow("bad CRC")
        << QStringList{"--bad-crc"} << acquisition::registerRead(1, 4, 1, 2, 1) << 9 << 9
        << int(ReplyVerdict::BadCrc) << int(CloseReason::Complete);
    QTest::newRow("truncated")
        << QStringList{"--truncate", "3"} << acquisition::registerRead(1, 4, 1, 2, 1) << 9 << 6
        << int(ReplyVerdict::Short) << int(CloseReason::TimeUp);
    QTest::newRow("silent")
        << QStringList{"--silent"} << acquisition::channelRead(1, 4, 1, 2, 1) << 9 << 0
        << int(ReplyVerdict::Missing) << int(CloseReason::TimeUp);
    QTest::newRow("exception for a channel the module lacks")
        << clean << acquisition::registerRead(1, 4, 1, 2, 11) << 9 << 5
        << int(ReplyVerdict::Exception) << int(CloseReason::Complete);
}

void TestRoad::records()
{
    QFETCH(QStringList, simArgs);
    QFETCH(rtu::Request, request);
    QFETCH(int, awaited);
    QFETCH(int, received);
    QFETCH(int, verdict);
    QFETCH(int, reason);
    Line line(simArgs);
    QVERIFY(line.ready());

    const auto record = line.exchange(request);
    QVERIFY(record);
    QCOMPARE(record->kind, request.kind);
    QCOMPARE(record->request, request.frame);
    QCOMPARE(record->port, 1);
    QCOMPARE(record->device, line.sim.devicePath());
    QCOMPARE(record->awaited, awaited);
    QCOMPARE(record->reply.size(), received);
    QCOMPARE(int(record->verdict), verdict);
    QCOMPARE(int(record->reason), reason);
    QVERIFY(record->writtenUs > 0);
    QVERIFY(record->closedUs >= record->writtenUs);
    if (received > 0) {
        QVERIFY(record->firstByteUs >= record->writtenUs);
        QVERIFY(record->lastByteUs >= record->firstByteUs);
    }
    if (record->verdict == rtu::ReplyVerdict::Exception)
        QCOMPARE(record->exceptionCode, quint8(0x02));
    if (record->reason == rtu::CloseReason::TimeUp)
        QVERIFY(record->closedUs - record->writtenUs >= qint64(request.timeoutMs - 1) * 1000);
}

// Each frame written and each chunk read reaches the observers, in order, with the kind of
// the request; the ten-channel read's reads included.
void TestRoad::sentAndReceivedInOrder()
{
    Line line({});
    QVERIFY(line.ready());
    QList<std::pair<rtu::Direction, rtu::RequestKind>> seen;
    QList<qint64> times;
    int receivedBytes = 0;
    const auto note = [&](const rtu::TrafficChunk &chunk) {
        seen << std::pair{chunk.direction, chunk.kind};
        times << chunk.timeUs;
        if (chunk.direction == rtu::Direction::Received)
            receivedBytes += chunk.bytes.size();
    };
    connect(&line.road, &rtu::Road::requestWritten, this, note);
    connect(&line.road, &rtu::Road::bytesReceived, this, note);
    QVERIFY(line.exchange(acquisition::registerRead(1, 4, 1, 2, 1)));
    QVERIFY(line.exchange(serials::readSerials(1, 2, 4)));
    QVERIFY(line.exchange(acquisition::channelRead(1, 4, 1, 16, 3)));

    QCOMPARE(receivedBytes, 9 + 37 + 37);
    QCOMPARE(seen.first(), std::pair(rtu::Direction::Sent, rtu::RequestKind::RegisterRead));
    QList<rtu::RequestKind> sentKinds;
    for (const auto &[direction, kind] : seen) {
        if (direction == rtu::Direction::Sent)
            sentKinds << kind;
    }
    QCOMPARE(sentKinds, (QList<rtu::RequestKind>{rtu::RequestKind::RegisterRead,
                                                 rtu::RequestKind::SerialRead,
                                                 rtu::RequestKind::ChannelRead}));
    QVERIFY(std::is_sorted(times.begin(), times.end()));
}

// The counts a scripted run implies: a missing reply, two good ones, a bad CRC, a short one,
// an exception.
void TestRoad::statistics()
{
    Line silentFirst({"--silent", "--fault-times", "1"});
    QVERIFY(silentFirst.ready());
    const auto read = acquisition::registerRead(1, 4, 1, 2, 1);
    QVERIFY(silentFirst.exchange(read));
    QVERIFY(silentFirst.exchange(read));
    QVERIFY(silentFirst.exchange(read));
    QVERIFY(silentFirst.exchange(acquisition::registerRead(1, 4, 1, 2, 12)));
    const rtu::TrafficStats s = silentFirst.road.stats();
    QCOMPARE(s.requests, 4);
    QCOMPARE(s.missing, 1);
    QCOMPARE(s.complete, 3);
    QCOMPARE(s.exceptions, 1);
    QCOMPARE(s.crcErrors, 0);
    QCOMPARE(s.shortReplies, 0);
    QVERIFY(s.maxRoundTripUs >= s.p95RoundTripUs && s.p95RoundTripUs >= s.medianRoundTripUs);
    QVERIFY(s.medianRoundTripUs > 0);

    Line faulty({"--bad-crc", "--fault-times", "1"});
    QVERIFY(faulty.ready());
    QVERIFY(faulty.exchange(read));
    QVERIFY(faulty.exchange(read));
    QCOMPARE(faulty.road.stats().crcErrors, 1);
    QCOMPARE(faulty.road.stats().complete, 2);
    faulty.road.resetStats();
    QCOMPARE(faulty.road.stats().requests, 0);

    Line truncated({"--truncate", "2"});
    QVERIFY(truncated.ready());
    QVERIFY(truncated.exchange(read));
    QCOMPARE(truncated.road.stats().shortReplies, 1);
    QCOMPARE(truncated.road.stats().complete, 0);
}

// A reply later than its exchange's time is let run out before the next request goes, and is
// neither that request's reply nor left in the buffer for it.
void TestRoad::lateReplyHeldFromNextRequest()
{
    Line line({"--delay", "350", "--fault-times", "1"});
    QVERIFY(line.ready());
    const auto first = line.exchange(acquisition::registerRead(1, 4, 1, 2, 1));
    QVERIFY(first);
    QCOMPARE(first->verdict, rtu::ReplyVerdict::Missing);

    QSignalSpy written(&line.road, &rtu::Road::requestWritten);
    const auto second = line.exchange(acquisition::registerRead(1, 4, 1, 2, 2));
    QVERIFY(second);
    QCOMPARE(second->verdict, rtu::ReplyVerdict::Good);
    QCOMPARE(second->reply.size(), 9);
    QVERIFY(rtu::checkReply(second->kind, second->request, second->reply).ok());
    const qint64 gapUs = second->writtenUs - first->writtenUs;
    QVERIFY2(gapUs >= (350 + rtu::Road::LateReplySilenceMs) * 1000, qPrintable(QString::number(gapUs)));
    QCOMPARE(line.port.inBufferCount(), 9); // the second reply only: nobody took it here
}

// With the port closed the standard steps still show the command and the offline image and
// set the reply values, and nothing is written.
void TestRoad::sendStepsOnClosedPort()
{
    rtu::SerialComm port;
    rtu::LinkState state;
    rtu::Road road(port, state);
    QString shown;
    std::optional<bool> image;
    road.showCommand = [&](const QString &text) { shown = text; };
    road.showPortImage = [&](bool open) { image = open; };
    QSignalSpy written(&road, &rtu::Road::requestWritten);
    const rtu::Request request = serials::search(1, 2, 3);
    QCOMPARE(road.send(request), quint64(0));
    QCOMPARE(shown, rtu::commandText(request.frame, 8));
    QCOMPARE(state.CommandText, shown);
    QCOMPARE(image, std::optional<bool>(false));
    QCOMPARE(state.ReplyLength, qint16(8));
    QCOMPARE(port.rThreshold(), 8);
    QCOMPARE(written.size(), 0);
}

// A second reply after a whole one, before the next request: the exchange closes good, then
// turns doubtful, and settles so; the statistics count it.
void TestRoad::bytesAfterTheReply()
{
    PtyLine line;
    QVERIFY(line.ready());
    ScriptedPeer peer(line.pty, {ReplyA + QStringLiteral(" ~40 ") + ReplyB});
    QSignalSpy closed(&line.road, &rtu::Road::exchangeClosed);
    QSignalSpy doubtful(&line.road, &rtu::Road::exchangeDoubtful);
    QSignalSpy settled(&line.road, &rtu::Road::exchangeSettled);
    const quint64 id = line.road.send(acquisition::registerRead(1, 4, 1, 2, 1));
    QVERIFY(id != 0);
    QVERIFY(closed.wait(2000));
    QCOMPARE(closed.at(0).at(0).value<rtu::ExchangeRecord>().verdict, rtu::ReplyVerdict::Good);
    QVERIFY(settled.isEmpty());
    QVERIFY(doubtful.wait(2000));
    QVERIFY(line.road.isDoubtful(id));
    QVERIFY(settled.wait(2000));
    const auto record = settled.at(0).at(0).value<rtu::ExchangeRecord>();
    QCOMPARE(record.id, id);
    QCOMPARE(record.verdict, rtu::ReplyVerdict::Doubtful);
    QCOMPARE(record.reply, testsupport::scriptBytes(ReplyA));
    // On a starved machine the end of the second reply may come after the hold, as extra bytes.
    QVERIFY2(!record.tail.isEmpty() && testsupport::scriptBytes(ReplyB).startsWith(record.tail),
             record.tail.toHex(' ').constData());
    QCOMPARE(line.road.stats().doubtful, 1);
    QCOMPARE(line.road.stats().complete, 1);
}

// Once the hold of the last exchange is over, bytes are extra: recorded as such, taken out of
// the buffer, and the receive threshold no longer raises an event for anybody.
void TestRoad::bytesAfterTheHold()
{
    PtyLine line;
    QVERIFY(line.ready());
    QSignalSpy settled(&line.road, &rtu::Road::exchangeSettled);
    QSignalSpy events(&line.port, &rtu::SerialComm::OnComm);
    QList<rtu::TrafficChunk> chunks;
    connect(&line.road, &rtu::Road::bytesReceived, this, [&](const rtu::TrafficChunk &c) { chunks << c; });
    line.road.send(acquisition::registerRead(1, 4, 1, 2, 1));
    QCOMPARE(line.pty.readExactly(8).size(), 8);
    QVERIFY(settled.wait(2000)); // no reply: settled at its close, the hold still runs
    QTRY_COMPARE(line.port.rThreshold(), 0);
    line.pty.write(testsupport::scriptBytes(ReplyA));
    QTRY_VERIFY(!chunks.isEmpty());
    QVERIFY(chunks.last().extra);
    QCOMPARE(chunks.last().exchange, quint64(0));
    QCOMPARE(line.port.inBufferCount(), 0);
    QTest::qWait(50); // an event would be queued by now
    QCOMPARE(events.size(), 0);
}

// Noise every 50 ms after an exchange without its reply: the wait for a quiet line gives up
// after its bound, says so, and the next request goes out.
void TestRoad::lineNeverQuiet()
{
    PtyLine line;
    QVERIFY(line.ready());
    QSignalSpy neverQuiet(&line.road, &rtu::Road::lineNeverQuiet);
    QSignalSpy settled(&line.road, &rtu::Road::exchangeSettled);
    ChatteringPeer noise(line.pty, 50);
    line.road.send(acquisition::registerRead(1, 4, 1, 2, 1));
    QVERIFY(settled.wait(2000));
    QElapsedTimer clock;
    clock.start();
    QVERIFY(line.road.awaitLine());
    const qint64 waited = clock.elapsed();
    QCOMPARE(neverQuiet.size(), 1);
    QVERIFY(neverQuiet.at(0).at(0).toInt() >= 10);
    QVERIFY2(waited >= rtu::QuietLine::LongestWaitMs, qPrintable(QString::number(waited)));
    QVERIFY2(waited < rtu::QuietLine::LongestWaitMs + 800, qPrintable(QString::number(waited)));
    QVERIFY(line.road.send(acquisition::registerRead(1, 4, 1, 2, 1)) != 0);
    QTRY_COMPARE(noise.received().size(), 16);
}

QTEST_GUILESS_MAIN(TestRoad)
#include "tst_road.moc"
