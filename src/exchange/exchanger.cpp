// SPDX-License-Identifier: GPL-3.0-or-later
#include "exchange/exchanger.h"

#include "exchange/linetime.h"
#include "wire/port.h"

#include <algorithm>
#include <utility>

namespace rtu {

Exchanger::Exchanger(Port &port, QObject *parent) : QObject(parent), port_(port)
{
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &Exchanger::onTimer);
    hold_.setSingleShot(true);
    hold_.setTimerType(Qt::PreciseTimer);
    connect(&hold_, &QTimer::timeout, this, &Exchanger::onHoldEnd);
    connect(&port_, &Port::received, this, &Exchanger::onReceived);
    connect(&port_, &Port::bytesWritten, this, &Exchanger::onWritten);
    connect(&port_, &Port::lost, this, &Exchanger::onLost);
    // A Modbus TCP reply that answers no open request is recorded as stray, never as a reply.
    connect(&port_, &Port::strayReceived, this, [this](const QByteArray &bytes) {
        TrafficChunk stray = chunk(Direction::Received, bytes);
        stray.kind = RequestKind::None;
        stray.exchange = 0;
        stray.foreignAdu = true;
        emit bytesReceived(stray);
    });
}

void Exchanger::setBaud(int baud)
{
    if (baud > 0)
        baud_ = baud;
}

void Exchanger::setPortLabel(int port, const QString &device)
{
    portNumber_ = port;
    device_ = device;
}

qint64 Exchanger::charactersUs(int n, int baud)
{
    if (baud <= 0 || n <= 0)
        return 0;
    return (qint64(n) * 10 * 1000000 + baud - 1) / baud;
}

qint64 Exchanger::frameGapUs() const
{
    return (qint64(35) * 1000000 + baud_ - 1) / baud_; // 3.5 characters of 10 bits
}

// ---- the line ----

bool Exchanger::lineFree() const
{
    if (state_ != State::Idle)
        return false;
    return lineGivenUp_ || line_.quietAt(monotonicMicros());
}

void Exchanger::giveUpOnLine()
{
    lineGivenUp_ = true;
    emit lineNeverQuiet(strayCount_);
}

// ---- the window's way ----

quint64 Exchanger::write(const Exchange &exchange)
{
    if (state_ != State::Idle || !port_.isOpen())
        return 0;
    begin(exchange, false);
    return writeNow();
}

void Exchanger::begin(const Exchange &exchange, bool driven)
{
    line_.setBursty(port_.isNetwork());
    spec_ = exchange;
    driven_ = driven;
    current_ = {};
    current_.kind = exchange.kind;
    current_.request = exchange.frame;
    current_.probe = exchange.probe;
}

// ---- one attempt ----

quint64 Exchanger::writeNow()
{
    settle();
    flushStray();
    lineGivenUp_ = false;
    strayCount_ = 0;
    const int awaited = spec_.awaited > 0 ? spec_.awaited : expectedReplyLength(spec_.kind, spec_.frame);
    const qint64 now = monotonicMicros();
    backInStepIfRunOut(now);
    ExchangeRecord &r = current_;
    r.id = ++lastId_;
    r.port = portNumber_;
    r.device = device_;
    r.framing = port_.framing();
    r.awaited = awaited;
    r.reply.clear();
    r.tail.clear();
    r.firstByteUs = -1;
    r.lastByteUs = -1;
    r.verdict = ReplyVerdict::Missing;
    r.exceptionCode = 0;
    ++r.attempts;
    r.writtenUs = now;
    previousWriteUs_ = std::exchange(lastWriteUs_, now);
    behind_.clear();
    pendingWrite_ = spec_.frame.size();
    stats_.requestSent(current_);
    state_ = State::AwaitingReply;
    // The terminal may gather the shortest reply (an exception, five bytes) before it wakes us.
    hint(stillAwaited());
    emit requestWritten(chunk(Direction::Sent, spec_.frame));
    emit frameSent(spec_.frame, r.attempts);
    const quint64 id = r.id;
    // The request's own line time first, then the frame gap: the next request never starts
    // inside this one's reply.
    line_.hold(now + charactersUs(int(spec_.frame.size()), baud_), frameGapUs(), frameGapUs());
    timer_.start(msUntil(replyDeadlineUs(), now));
    if (spec_.policy.watchAfterReply) {
        holding_ = true;
        hold_.start(std::max({spec_.policy.timeoutMs, spec_.policy.holdMs, 1}));
    }
    if (!port_.write(spec_.frame) && state_ == State::AwaitingReply && current_.id == id) {
        // A write the link refused closes the port: the exchange ends with it.
        if (!port_.isOpen())
            onLost();
    }
    return id;
}

qint64 Exchanger::replyDeadlineUs() const
{
    // The wait runs from the request's last byte on the line; the window's fixed waits count
    // from the moment the port took the request, the reply-driven ones add the reply's own time.
    const qint64 lineUs = spec_.policy.watchAfterReply
        ? 0
        : charactersUs(int(spec_.frame.size()), baud_) + charactersUs(current_.awaited, baud_);
    return current_.writtenUs + lineUs + qint64(std::max(1, spec_.policy.timeoutMs)) * UsPerMs;
}

void Exchanger::onWritten(qint64 bytes)
{
    if (state_ != State::AwaitingReply || pendingWrite_ <= 0)
        return;
    pendingWrite_ -= bytes;
    if (pendingWrite_ > 0)
        return;
    // The exchange's time runs from the request's last byte handed to the line.
    const qint64 now = monotonicMicros();
    current_.writtenUs = now;
    timer_.start(msUntil(replyDeadlineUs(), now));
    if (spec_.policy.watchAfterReply && holding_)
        hold_.start(std::max({spec_.policy.timeoutMs, spec_.policy.holdMs, 1}));
}

void Exchanger::onReceived(const QByteArray &bytes)
{
    const qint64 now = monotonicMicros();
    line_.heard(now);
    if (outOfStep_)
        latenessUs(now);
    TrafficChunk record = chunk(Direction::Received, bytes);
    if (state_ == State::AwaitingReply) {
        takeReply(bytes, record);
        return;
    }
    if (state_ == State::Confirming) {
        record.doubts = current_.id;
        emit bytesReceived(record);
        current_.tail += bytes;
        current_.verdict = ReplyVerdict::Doubtful;
        report(current_);
        doubt(current_);
        decide();
        return;
    }
    strayBytes(bytes, record);
}

void Exchanger::takeReply(const QByteArray &bytes, TrafficChunk &record)
{
    emit bytesReceived(record);
    ExchangeRecord &r = current_;
    // A reply can be read before the port reports the request written: it was on the line.
    pendingWrite_ = 0;
    const qint64 now = monotonicMicros();
    if (r.firstByteUs < 0)
        r.firstByteUs = now;
    r.lastByteUs = now;
    const QByteArray all = r.reply + bytes;
    const int end = replyEnd(r.awaited, r.request, all);
    if (end <= 0 || all.size() < end) {
        r.reply = all;
        hint(stillAwaited());
        return;
    }
    // Nothing past the reply's end is its reply; the window's record keeps the whole read, as
    // the monitor shows it.
    behind_ = all.mid(end);
    if (!behind_.isEmpty())
        line_.strayHeard(now); // they answer no request
    r.reply = spec_.policy.watchAfterReply ? all : all.left(end);
    if (driven_ && !behind_.isEmpty()) {
        stray_ += behind_;
        r.strayBytes += int(behind_.size());
    }
    closeAttempt(CloseReason::Complete);
}

void Exchanger::hint(int bytes)
{
    if (spec_.policy.gather)
        port_.wakeAfter(bytes);
}

// Bytes the attempt still waits for: those of the shortest reply (an exception, five bytes)
// while the function code is unknown, then those up to the reply's end.
int Exchanger::stillAwaited() const
{
    const ExchangeRecord &r = current_;
    if (r.awaited <= 0)
        return 1;
    const int size = int(r.reply.size());
    const int end = size < 2 ? std::min(r.awaited, ExceptionReplyLength) : replyEnd(r.awaited, r.request, r.reply);
    return std::max(1, end - size);
}

void Exchanger::strayBytes(const QByteArray &bytes, TrafficChunk &record)
{
    line_.strayHeard(monotonicMicros());
    strayCount_ += int(bytes.size());
    if (held_) {
        record.doubts = held_->id;
        emit bytesReceived(record);
        const bool first = held_->tail.isEmpty();
        held_->tail += bytes;
        if (first)
            doubt(*held_);
        return;
    }
    record.extra = lastId_ != 0 && !holding_;
    emit bytesReceived(record);
    // Bytes that answered nothing: whatever comes next may be late too.
    if (lastId_ != 0)
        strayCame();
    if (driven_ || state_ == State::WaitingForLine) {
        stray_ += bytes;
        current_.strayBytes += int(bytes.size());
    }
    if (state_ == State::WaitingForLine)
        checkLine();
    else if (state_ == State::Idle && driven_)
        // Between exchanges the bytes of one gap go out together once the line falls quiet.
        timer_.start(msUntil(monotonicMicros() + frameGapUs(), monotonicMicros()));
}

void Exchanger::onTimer()
{
    switch (state_) {
    case State::WaitingForLine: checkLine(); break;
    case State::AwaitingReply:
        // What the link held back came in time and is the attempt's.
        if (spec_.policy.gather)
            port_.pullIn();
        if (state_ == State::AwaitingReply)
            closeAttempt(CloseReason::TimeUp);
        break;
    case State::Confirming: confirmed(); break;
    case State::Idle: flushStray(); break;
    }
}

void Exchanger::closeAttempt(CloseReason reason)
{
    timer_.stop();
    hint(1);
    ExchangeRecord &r = current_;
    r.closedUs = monotonicMicros();
    r.reason = reason;
    const ReplyCheck check = checkReply(r.kind, r.request, r.reply, r.framing);
    r.verdict = check.verdict;
    r.exceptionCode = check.exceptionCode;
    const bool whole = reason == CloseReason::Complete;
    // A whole further reply behind this one: this one may have been a late reply.
    const bool followed = whole && furtherReplyBehind();
    // A reply that fails its checks answers nothing and needs no guard; one that passes them
    // may still be the late reply of an earlier request, and is judged once its guard is over.
    const bool answers = r.verdict == ReplyVerdict::Good || r.verdict == ReplyVerdict::Exception;
    if (whole && !followed && outOfStep_ && answers) {
        confirm();
        return;
    }
    if (followed)
        r.verdict = ReplyVerdict::Doubtful;
    report(r);
    if (!whole) {
        missed();
        return;
    }
    if (followed) {
        doubt(r);
        decide();
        return;
    }
    // The bytes behind the reply answered nothing: the next reply must be confirmed.
    if (!behind_.isEmpty() && driven_)
        strayCame();
    decide();
}

void Exchanger::onHoldEnd()
{
    if (state_ == State::AwaitingReply && !driven_)
        closeAttempt(CloseReason::TimeUp);
    holding_ = false;
    settle();
    emit holdEnded();
}

void Exchanger::settle()
{
    if (!held_)
        return;
    const ExchangeRecord record = std::move(*held_);
    held_.reset();
    emit exchangeSettled(record);
}

void Exchanger::onLost()
{
    if (state_ == State::Idle) {
        settle();
        return;
    }
    current_.portLost = true;
    if (!driven_) {
        if (state_ == State::AwaitingReply) {
            closeAttempt(CloseReason::PortClosed);
        } else if (state_ == State::Confirming) {
            // Its guard can no longer pass: the reply was never confirmed.
            doubt(current_);
            decide();
        }
        settle();
        return;
    }
    finish();
}

TrafficChunk Exchanger::chunk(Direction direction, const QByteArray &bytes) const
{
    TrafficChunk c;
    c.timeUs = monotonicMicros();
    c.port = portNumber_;
    c.device = device_;
    c.direction = direction;
    c.framing = port_.framing();
    if (state_ == State::AwaitingReply) {
        c.kind = current_.kind;
        c.exchange = current_.id;
    }
    c.bytes = bytes;
    return c;
}

} // namespace rtu
