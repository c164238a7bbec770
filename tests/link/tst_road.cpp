// SPDX-License-Identifier: GPL-3.0-or-later
// The request road against the real qt6400-sim: what it records of each exchange, the
// statistics a scripted run leaves, and the rule that a late reply never reaches the next
// request.
#include "acquisition/registerread.h"
#include "address/addressframes.h"
#include "link/framecodec.h"
#include "link/replycheck.h"
#include "link/road.h"
#include "link/serialcomm.h"
#include "programdir.h"
#include "serials/serialframes.h"
#include "simprocess.h"

#include <QSignalSpy>
#include <QTest>
#include <memory>

using testsupport::ProgramDir;
using testsupport::SimProcess;

// Drives a request road over a serial port whose far end is a simulator, and compares what the
// road reports with what the simulator was told to do. Most cases build their own Line, check
// ready(), then call exchange(), which sends one request and waits in the event loop for its
// closing record. Simulator faults and road counters live in the Line, so nothing carries over
// from one case to the next. The last case needs no simulator: it sends on a port that was never
// opened and checks the state left behind.
Q_DECLARE_METATYPE(rtu::Request)

namespace {

// The road with its port open on a simulator started with args.
struct Line {
    // If the simulator did not start, the port stays closed and ready() is false, so a test must
    // check ready() before its first exchange. The port is opened last, once its program
    // directory, number and settings are in place.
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
        // The spy is connected before send() so that it sees the whole exchange. wait() counts
        // only signals that arrive while it runs, so the close has to come through the event loop.
        QSignalSpy closed(&road, &rtu::Road::exchangeClosed);
        // A send() result of 0 means no exchange was opened, so there is nothing to wait for.
        // timeoutMs is only the patience of this helper and must be longer than the request's own
        // timeout, or a missing reply would give nullopt instead of a record.
        if (road.send(request) == 0 || !closed.wait(timeoutMs))
            return std::nullopt;
        return closed.at(0).at(0).value<rtu::ExchangeRecord>();
    }

    // Members are built in this order and destroyed in reverse: the road needs port and state to
    // exist first, and the port is gone before the simulator is.
    SimProcess sim;
    ProgramDir dir;
    rtu::SerialComm port;
    rtu::LinkState state;
    rtu::Road road{port, state};
};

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
};

void TestRoad::initTestCase()
{
    // The spies store signal arguments as QVariant, so both record types have to be known to the
    // meta-type system before the first exchange.
    qRegisterMetaType<rtu::ExchangeRecord>();
    qRegisterMetaType<rtu::TrafficChunk>();
}

void TestRoad::records_data()
{
    QTest::addColumn<QStringList>("simArgs");
    QTest::addColumn<rtu::Request>("request");
    // awaited is the length the request calls for and received is what really arrives; they differ
    // where the simulator cuts or withholds a reply, or answers with an exception.
    QTest::addColumn<int>("awaited");
    QTest::addColumn<int>("received");
    QTest::addColumn<int>("verdict");
    QTest::addColumn<int>("reason");

    using rtu::CloseReason;
    using rtu::ReplyVerdict;
    const QStringList clean;
    // Two registers make 3 header bytes, 2 x 2 data bytes and 2 CRC bytes, so 9. The last argument
    // of registerRead is the channel.
    QTest::newRow("register read")
        << clean << acquisition::registerRead(1, 4, 1, 2, 1) << 9 << 9 << int(ReplyVerdict::Good)
        << int(CloseReason::Complete);
    QTest::newRow("channel read")
        << clean << acquisition::channelRead(1, 4, 1, 16, 7) << 37 << 37 << int(ReplyVerdict::Good)
        << int(CloseReason::Complete);
    // Sixteen serial numbers of 8 bytes are 128, plus 3 header and 2 CRC bytes: 133.
    QTest::newRow("serial-number read")
        << clean << serials::readSerials(1, 1, 16) << 133 << 133 << int(ReplyVerdict::Good)
        << int(CloseReason::Complete);
    QTest::newRow("serial-number write")
        << clean << serials::writeSerial(1, 1, 1, romCode()) << 14 << 14
        << int(ReplyVerdict::Good) << int(CloseReason::Complete);
    QTest::newRow("address read")
        << clean << address::readAddress() << 7 << 7 << int(ReplyVerdict::Good)
        << int(CloseReason::Complete);
    // All 9 bytes arrive, so the exchange closes as Complete; the reason tells how it ended, and
    // the verdict what the bytes were worth.
    QTest::newRow("bad CRC")
        << QStringList{"--bad-crc"} << acquisition::registerRead(1, 4, 1, 2, 1) << 9 << 9
        << int(ReplyVerdict::BadCrc) << int(CloseReason::Complete);
    // Three of the 9 bytes are cut off. The awaited length is never reached, so only the timeout
    // closes the exchange.
    QTest::newRow("truncated")
        << QStringList{"--truncate", "3"} << acquisition::registerRead(1, 4, 1, 2, 1) << 9 << 6
        << int(ReplyVerdict::Short) << int(CloseReason::TimeUp);
    QTest::newRow("silent")
        << QStringList{"--silent"} << acquisition::channelRead(1, 4, 1, 2, 1) << 9 << 0
        << int(ReplyVerdict::Missing) << int(CloseReason::TimeUp);
    // An exception is 5 bytes long and closes the exchange at once, although 9 were awaited.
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
    // The byte times mean something only when at least one byte came, so the silent row skips
    // them.
    if (received > 0) {
        QVERIFY(record->firstByteUs >= record->writtenUs);
        QVERIFY(record->lastByteUs >= record->firstByteUs);
    }
    if (record->verdict == rtu::ReplyVerdict::Exception)
        QCOMPARE(record->exceptionCode, quint8(0x02));
    // One millisecond of slack is allowed: a timeout of 300 ms would have to last at least 299000
    // microseconds.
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
    // One lambda serves both signals, so the two lists keep a single order across sent and
    // received chunks.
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

    // Two registers give 9 bytes, four serial numbers 3 + 32 + 2 = 37, and sixteen registers 3 +
    // 32 + 2 = 37. Bytes are summed because a reply may come in several chunks.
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
    // The fault applies to one reply only: the first read goes unanswered and the next two are
    // good.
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
    // The exception reply counts as complete too, so two good replies and one exception make 3.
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
    // A reply with a bad CRC still counts as complete; it raises crcErrors as well.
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
    // The delay has to exceed the first request's timeout, or that exchange would close as Good
    // and no reply would be late.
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
    // The second write must wait for the late reply at 350 ms and then for a further
    // LateReplySilenceMs of quiet line, both counted from the first write.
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
    // Only the first 8 bytes of the frame are shown in the command text.
    QCOMPARE(shown, rtu::commandText(request.frame, 8));
    QCOMPARE(state.CommandText, shown);
    // The optional tells a hook that was called with false from one that was never called.
    QCOMPARE(image, std::optional<bool>(false));
    // A search over three channels is answered by 3 header bytes, one count per channel and 2 CRC
    // bytes: 8, which is also the receive threshold.
    QCOMPARE(state.ReplyLength, qint16(8));
    QCOMPARE(port.rThreshold(), 8);
    QCOMPARE(state.CrcLow, quint8(request.frame[6]));
    QCOMPARE(state.CrcHigh, quint8(request.frame[7]));
    QCOMPARE(written.size(), 0);
}

QTEST_GUILESS_MAIN(TestRoad)
#include "tst_road.moc"
