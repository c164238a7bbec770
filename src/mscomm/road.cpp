// SPDX-License-Identifier: GPL-3.0-or-later
#include "mscomm/road.h"

#include "modbus/framecodec.h"
#include "modbus/replycheck.h"
#include "mscomm/serialcomm.h"
#include "mscomm/waitms.h"

#include <QCoreApplication>
#include <algorithm>

namespace rtu {

namespace {

constexpr qint64 UsPerMs = 1000;
// Percentiles are taken over the newest round trips only, so a loop left running for days
// keeps a bounded cost per closed exchange; the maximum covers them all.
constexpr std::size_t RoundTripWindow = 10000;

ReplyVerdict verdictOf(ReplyFault fault)
{
    switch (fault) {
    case ReplyFault::None: return ReplyVerdict::Good;
    case ReplyFault::Missing: return ReplyVerdict::Missing;
    case ReplyFault::Short: return ReplyVerdict::Short;
    case ReplyFault::Long: return ReplyVerdict::Long;
    case ReplyFault::BadCrc: return ReplyVerdict::BadCrc;
    case ReplyFault::Exception: return ReplyVerdict::Exception;
    case ReplyFault::WrongAddress: return ReplyVerdict::WrongAddress;
    case ReplyFault::WrongFunction: return ReplyVerdict::WrongFunction;
    case ReplyFault::WrongCount: return ReplyVerdict::Mismatch;
    case ReplyFault::OutOfStep: return ReplyVerdict::Doubtful;
    }
    return ReplyVerdict::BadCrc;
}

} // namespace

void judgeReply(ExchangeRecord &record)
{
    const ReplyCheck check = checkReply(record.kind, record.request, record.reply);
    record.verdict = verdictOf(check.fault);
    record.exceptionCode = check.exceptionCode;
}

Road::Road(SerialComm &port, LinkState &state, QObject *parent)
    : QObject(parent), port_(port), state_(state)
{
    deadline_.setSingleShot(true);
    deadline_.setTimerType(Qt::PreciseTimer);
    connect(&deadline_, &QTimer::timeout, this, [this] { close(CloseReason::TimeUp); });
    hold_.setSingleShot(true);
    hold_.setTimerType(Qt::PreciseTimer);
    connect(&hold_, &QTimer::timeout, this, &Road::endHold);
    connect(&port_, &SerialComm::chunkReceived, this, &Road::onReceived);
    connect(&port_, &SerialComm::bytesWritten, this, &Road::onWritten);
    // A Modbus TCP reply that answers no open request is recorded as stray, never as a reply.
    connect(&port_, &SerialComm::strayReceived, this, [this](const QByteArray &bytes) {
        TrafficChunk stray = chunk(Direction::Received, bytes);
        stray.kind = RequestKind::None;
        stray.exchange = 0;
        emit bytesReceived(stray);
    });
    connect(&port_, &SerialComm::portLost, this, [this] {
        if (open_)
            close(CloseReason::PortClosed);
        settle();
    });
}

bool Road::lineFree() const
{
    // A reply the dispatcher is about to take belongs to the request it answers, so a new
    // request waits until it has been handed over.
    if (open_ || port_.receiveEventPending())
        return false;
    // After an exchange without its whole reply the line is held: a read reply carries no
    // register address, and a late one would pass for the next request's.
    return line_.quietAt(monotonicMicros());
}

bool Road::awaitLine()
{
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    connect(&wake, &QTimer::timeout, this, [] {});
    qint64 quietWaitFromUs = -1; // the wait for silence alone, once nothing else is pending
    while (!lineFree()) {
        if (isQuitting())
            return false;
        // Bytes, the exchange's deadline and the dispatcher's event wake the wait by
        // themselves; the timer covers the end of a late reply's silence and the longest wait.
        if (open_ || port_.receiveEventPending()) {
            quietWaitFromUs = -1;
        } else {
            const qint64 now = monotonicMicros();
            if (quietWaitFromUs < 0)
                quietWaitFromUs = now;
            const qint64 giveUp = line_.giveUpUs(quietWaitFromUs);
            if (now >= giveUp) {
                // The request goes out all the same, and the sends that follow it do not wait again.
                line_.release();
                emit lineNeverQuiet(strayBytes_);
                break;
            }
            if (!wake.isActive()) {
                const qint64 due = std::min(line_.dueUs(), giveUp);
                wake.start(int(std::max<qint64>(1, (due - now + UsPerMs - 1) / UsPerMs)));
            }
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return !isQuitting();
}

quint64 Road::send(const Request &request)
{
    if (!awaitLine())
        return 0;
    state_.CommandText.clear();
    if (request.preparation == Request::Preparation::ForReplies)
        port_.prepareForReplies();
    port_.setInputMode(1);
    if (request.frame.size() > request.crcAt + 1) {
        state_.CrcLow = quint8(request.frame[request.crcAt]);
        state_.CrcHigh = quint8(request.frame[request.crcAt + 1]);
    }
    if (request.setsReply) {
        state_.ReplyLength = request.replyLength;
        if (request.steps == Request::Steps::Standard)
            state_.CommandText = commandText(request.frame, request.shown);
        port_.setRThreshold(request.threshold);
        if (request.inputLen)
            port_.setInputLen(*request.inputLen);
    }
    if (request.steps == Request::Steps::Read) {
        const quint64 id = write(request);
        state_.CommandText = commandText(request.frame, request.shown);
        if (showCommand)
            showCommand(state_.CommandText);
        return id;
    }
    if (!request.setsReply)
        state_.CommandText = commandText(request.frame, request.shown);
    if (showCommand)
        showCommand(state_.CommandText);
    const bool open = port_.portOpen();
    if (showPortImage)
        showPortImage(open);
    return open ? write(request) : 0;
}

quint64 Road::write(const Request &request)
{
    if (!port_.portOpen())
        return 0;
    // Whatever is still buffered answered an earlier request (a late reply, bytes after a
    // reply, the rest of one taken short): none of it may become this request's reply.
    if (port_.inBufferCount() > 0)
        port_.setInBufferCount(0);
    settle();
    Open exchange;
    ExchangeRecord &record = exchange.record;
    record.id = ++lastId_;
    record.kind = request.kind;
    record.port = port_.commPort();
    record.device = port_.openedDevice();
    record.request = request.frame;
    record.probe = request.probe;
    record.awaited = request.awaited > 0 ? request.awaited
                                         : expectedReplyLength(request.kind, request.frame);
    exchange.sentUs = monotonicMicros();
    record.writtenUs = exchange.sentUs;
    exchange.timeoutMs = std::max(1, request.timeoutMs);
    open_ = exchange;
    lastRequestUs_ = exchange.sentUs;
    lateBoundUs_ = qint64(std::max(0, request.lateBoundMs)) * UsPerMs;
    lateSilenceUs_ = qint64(std::max(0, request.lateSilenceMs)) * UsPerMs;
    holdMs_ = std::max({exchange.timeoutMs, request.lateBoundMs, 0});
    strayBytes_ = 0;
    pendingWrite_ = request.frame.size();
    if (!request.probe)
        ++stats_.requests;
    deadline_.start(open_->timeoutMs);
    startHold();
    emit requestWritten(chunk(Direction::Sent, request.frame));
    port_.output(request.frame);
    // A failed write closes the port, and with it the exchange.
    return lastId_;
}

void Road::onWritten(qint64 bytes)
{
    if (!open_ || pendingWrite_ <= 0)
        return;
    pendingWrite_ -= bytes;
    if (pendingWrite_ > 0)
        return;
    // The exchange's time runs from the request's last byte on the line.
    open_->record.writtenUs = monotonicMicros();
    deadline_.start(open_->timeoutMs);
    startHold();
}

void Road::startHold()
{
    holding_ = true;
    hold_.start(holdMs_);
}

void Road::onReceived(const QByteArray &bytes)
{
    const qint64 now = monotonicMicros();
    line_.heard(now);
    TrafficChunk received = chunk(Direction::Received, bytes);
    if (!open_) {
        strayBytes_ += int(bytes.size());
        noteAfterReply(received);
        emit bytesReceived(received);
        // Bytes after a whole reply or after the hold answer no request: no feature may take
        // them, nor may they gather in the buffer.
        if ((received.extra || received.doubts != 0) && port_.inBufferCount() > 0)
            port_.setInBufferCount(0);
        return;
    }
    emit bytesReceived(received);
    ExchangeRecord &record = open_->record;
    // A reply can be read before the port reports the request written: it was on the line.
    pendingWrite_ = 0;
    if (record.firstByteUs < 0)
        record.firstByteUs = now;
    record.lastByteUs = now;
    record.reply += bytes;
    if (record.reply.size() >= std::min(record.awaited, replyEnd(record.awaited, record.request, record.reply)))
        close(CloseReason::Complete);
}

// Bytes after a whole reply, before the next request, make it doubtful: a half-duplex module
// answers in order, so a second reply (or any tail) means the first may have been a late one.
void Road::noteAfterReply(TrafficChunk &received)
{
    if (held_) {
        received.doubts = held_->id;
        const bool first = held_->tail.isEmpty();
        held_->tail += received.bytes;
        if (!first)
            return;
        doubtfulId_ = held_->id;
        held_->verdict = ReplyVerdict::Doubtful;
        if (!held_->probe)
            ++stats_.doubtful;
        emit exchangeDoubtful(*held_);
        return;
    }
    received.extra = lastId_ != 0 && !holding_;
}

void Road::close(CloseReason reason)
{
    if (!open_)
        return;
    deadline_.stop();
    ExchangeRecord record = std::move(open_->record);
    open_.reset();
    record.closedUs = monotonicMicros();
    record.reason = reason;
    judgeReply(record);
    const bool whole = reason == CloseReason::Complete;
    if (whole)
        line_.release();
    else
        line_.hold(lastRequestUs_, lateBoundUs_, lateSilenceUs_);
    countClosed(record);
    if (whole && holding_)
        held_ = record;
    emit exchangeClosed(record);
    if (!whole || !holding_)
        emit exchangeSettled(record);
}

// The hold of the last exchange is over: late bytes from now on are extra, and the receive
// threshold it set is taken back, so no later bytes reach a reply handler.
void Road::endHold()
{
    if (open_)
        close(CloseReason::TimeUp);
    holding_ = false;
    settle();
    port_.setRThreshold(0);
}

void Road::settle()
{
    if (!held_)
        return;
    const ExchangeRecord record = std::move(*held_);
    held_.reset();
    emit exchangeSettled(record);
}

void Road::countClosed(const ExchangeRecord &record)
{
    if (record.probe)
        return;
    if (record.reply.isEmpty()) {
        ++stats_.missing;
        return;
    }
    const bool whole = record.reason == CloseReason::Complete;
    ++(whole ? stats_.complete : stats_.shortReplies);
    switch (record.verdict) {
    case ReplyVerdict::BadCrc: ++stats_.crcErrors; break;
    case ReplyVerdict::Exception: ++stats_.exceptions; break;
    case ReplyVerdict::WrongAddress: ++stats_.wrongAddress; break;
    case ReplyVerdict::WrongFunction: ++stats_.wrongFunction; break;
    case ReplyVerdict::Mismatch: ++stats_.mismatched; break;
    case ReplyVerdict::Long: ++stats_.extraBytes; break;
    case ReplyVerdict::Good:
    case ReplyVerdict::Short:
    case ReplyVerdict::Missing:
    case ReplyVerdict::Doubtful:
        break;
    }
    if (!whole)
        return;
    const qint64 trip = std::max<qint64>(0, record.lastByteUs - record.writtenUs);
    stats_.maxRoundTripUs = std::max(stats_.maxRoundTripUs, trip);
    if (roundTrips_.size() == RoundTripWindow)
        roundTrips_.erase(roundTrips_.begin());
    roundTrips_.push_back(trip);
    std::vector<qint64> sorted = roundTrips_;
    std::sort(sorted.begin(), sorted.end());
    stats_.medianRoundTripUs = sorted[sorted.size() / 2];
    stats_.p95RoundTripUs = sorted[std::min(sorted.size() - 1, (sorted.size() * 95) / 100)];
}

void Road::resetStats()
{
    stats_ = TrafficStats{};
    roundTrips_.clear();
}

TrafficChunk Road::chunk(Direction direction, const QByteArray &bytes) const
{
    TrafficChunk c;
    c.timeUs = monotonicMicros();
    c.port = port_.commPort();
    c.device = port_.openedDevice();
    c.direction = direction;
    if (open_) {
        c.kind = open_->record.kind;
        c.exchange = open_->record.id;
    }
    c.bytes = bytes;
    return c;
}

} // namespace rtu
