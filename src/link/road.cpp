// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/road.h"

#include "link/framecodec.h"
#include "link/replycheck.h"
#include "link/serialcomm.h"
#include "link/waitms.h"

#include <QCoreApplication>
#include <algorithm>

namespace rtu {

namespace {

constexpr qint64 UsPerMs = 1000;
// Percentiles are taken over the newest round trips only, so a loop left running for days
// keeps a bounded cost per closed exchange; the maximum covers them all.
constexpr std::size_t RoundTripWindow = 10000;

bool isException(const QByteArray &request, const QByteArray &reply)
{
    return reply.size() >= 2 && request.size() >= 2 && (quint8(reply[1]) & 0x80)
        && (quint8(reply[1]) & 0x7F) == quint8(request[1]);
}

} // namespace

void judgeReply(ExchangeRecord &record)
{
    const QByteArray &reply = record.reply;
    if (reply.isEmpty()) {
        record.verdict = ReplyVerdict::Missing;
        return;
    }
    if (isException(record.request, reply) && reply.size() >= ExceptionReplyLength) {
        const bool good = crcChecks(reply.left(ExceptionReplyLength));
        record.verdict = good ? ReplyVerdict::Exception : ReplyVerdict::BadCrc;
        record.exceptionCode = quint8(reply[2]);
        return;
    }
    if (reply.size() < record.awaited) {
        record.verdict = ReplyVerdict::Short;
        return;
    }
    record.verdict = crcChecks(reply.left(record.awaited)) ? ReplyVerdict::Good : ReplyVerdict::BadCrc;
}

Road::Road(SerialComm &port, LinkState &state, QObject *parent)
    : QObject(parent), port_(port), state_(state)
{
    deadline_.setSingleShot(true);
    deadline_.setTimerType(Qt::PreciseTimer);
    connect(&deadline_, &QTimer::timeout, this, [this] { close(CloseReason::TimeUp); });
    connect(&port_, &SerialComm::chunkReceived, this, &Road::onReceived);
    connect(&port_, &SerialComm::bytesWritten, this, &Road::onWritten);
    connect(&port_, &SerialComm::portLost, this, [this] {
        if (open_)
            close(CloseReason::PortClosed);
    });
}

bool Road::lineFree() const
{
    // A reply the dispatcher is about to take belongs to the request it answers, so a new
    // request waits until it has been handed over.
    if (open_ || port_.receiveEventPending())
        return false;
    if (lastComplete_)
        return true;
    // A read reply carries no register address: a late one would pass for the next request's.
    const qint64 now = monotonicMicros();
    return now - lastRequestUs_ >= lateBoundUs_ && now - lastByteUs_ >= lateSilenceUs_;
}

bool Road::awaitLine()
{
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    connect(&wake, &QTimer::timeout, this, [] {});
    while (!lineFree()) {
        if (isQuitting())
            return false;
        // Bytes, the exchange's deadline and the dispatcher's event wake the wait by
        // themselves; the timer covers the end of a late reply's silence.
        if (!open_ && !port_.receiveEventPending() && !wake.isActive()) {
            const qint64 now = monotonicMicros();
            const qint64 due = std::max(lastRequestUs_ + lateBoundUs_, lastByteUs_ + lateSilenceUs_);
            wake.start(int(std::max<qint64>(1, (due - now + UsPerMs - 1) / UsPerMs)));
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
    lastComplete_ = false;
    pendingWrite_ = request.frame.size();
    if (!request.probe)
        ++stats_.requests;
    deadline_.start(open_->timeoutMs);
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
}

void Road::onReceived(const QByteArray &bytes)
{
    lastByteUs_ = monotonicMicros();
    emit bytesReceived(chunk(Direction::Received, bytes));
    if (!open_)
        return;
    ExchangeRecord &record = open_->record;
    // A reply can be read before the port reports the request written: it was on the line.
    pendingWrite_ = 0;
    if (record.firstByteUs < 0)
        record.firstByteUs = lastByteUs_;
    record.lastByteUs = lastByteUs_;
    record.reply += bytes;
    const bool exception = isException(record.request, record.reply)
        && record.reply.size() >= ExceptionReplyLength;
    if (exception || record.reply.size() >= record.awaited)
        close(CloseReason::Complete);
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
    lastComplete_ = record.verdict != ReplyVerdict::Short && record.verdict != ReplyVerdict::Missing;
    countClosed(record);
    emit exchangeClosed(record);
}

void Road::countClosed(const ExchangeRecord &record)
{
    if (record.probe)
        return;
    switch (record.verdict) {
    case ReplyVerdict::Good:
        ++stats_.complete;
        break;
    case ReplyVerdict::BadCrc:
        ++stats_.complete;
        ++stats_.crcErrors;
        break;
    case ReplyVerdict::Exception:
        ++stats_.complete;
        ++stats_.exceptions;
        break;
    case ReplyVerdict::Short:
        ++stats_.shortReplies;
        return;
    case ReplyVerdict::Missing:
        ++stats_.missing;
        return;
    }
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
