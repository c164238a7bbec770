// SPDX-License-Identifier: GPL-3.0-or-later
#include "exchange/exchanger.h"

#include "wire/port.h"

#include <QEventLoop>
#include <algorithm>
#include <utility>

namespace rtu {

namespace {

constexpr qint64 UsPerMs = 1000;
// Percentiles are taken over the newest round trips only, so a loop left running for days
// keeps a bounded cost per closed exchange; the maximum covers them all.
constexpr std::size_t RoundTripWindow = 10000;

int msUntil(qint64 dueUs, qint64 nowUs)
{
    // Rounded up, so the timer never fires before the moment it stands for.
    return dueUs <= nowUs ? 0 : int((dueUs - nowUs + UsPerMs - 1) / UsPerMs);
}

// The bytes start with a reply to request that passes its checks, or a Modbus exception.
bool holdsWholeReply(RequestKind kind, const QByteArray &request, const QByteArray &bytes, int awaited)
{
    const int end = replyEnd(awaited, request, bytes);
    if (end <= 0 || bytes.size() < end)
        return false;
    const ReplyVerdict verdict = checkReply(kind, request, bytes.left(end)).verdict;
    return verdict == ReplyVerdict::Good || verdict == ReplyVerdict::Exception;
}

} // namespace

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

qint64 Exchanger::guardUs() const
{
    return guardFor(previousWriteUs_ < 0 ? 0 : current_.writtenUs - previousWriteUs_);
}

qint64 Exchanger::guardFor(qint64 paceUs) const
{
    const ExchangePolicy &p = spec_.policy;
    if (p.guardMs == 0)
        return frameGapUs();
    return std::max({baseGuardUs(), std::min(paceUs, qint64(MaxGuardMs) * UsPerMs), frameGapUs()});
}

qint64 Exchanger::baseGuardUs() const
{
    const ExchangePolicy &p = spec_.policy;
    return qint64(p.guardMs > 0 ? p.guardMs : std::max(p.timeoutMs, p.holdMs)) * UsPerMs;
}

// Bytes that come while the line is out of step may answer any request since the one the line
// went out of step on, and the replies of the requests after that one then follow them: as far
// apart as the requests were, or as far apart as the first bytes came after that request (a
// module that takes its time over each request answers one after the other). So the line must
// stay quiet after a reply for that long, and the hold on top for the module's own unevenness;
// up to MaxGuardMs.
qint64 Exchanger::lateGuardUs(qint64 nowUs)
{
    if (spec_.policy.guardMs == 0)
        return frameGapUs();
    const qint64 base = baseGuardUs();
    return std::max({base, std::min(base + latenessUs(nowUs), qint64(MaxGuardMs) * UsPerMs), frameGapUs()});
}

// How late the first bytes came after the request the line went out of step on; fixed for as
// long as the line stays out of step, so the waits do not grow with the bytes still coming.
qint64 Exchanger::latenessUs(qint64 nowUs)
{
    if (!outOfStep_)
        return std::max<qint64>(0, nowUs - (previousWriteUs_ >= 0 ? previousWriteUs_ : current_.writtenUs));
    if (lateUs_ < 0)
        lateUs_ = std::max<qint64>(0, nowUs - outOfStepSinceUs_);
    return lateUs_;
}

// The line is out of step from the request written at sinceUs on, or from an earlier one.
void Exchanger::outOfStepSince(qint64 sinceUs)
{
    if (!outOfStep_) {
        outOfStepSinceUs_ = sinceUs;
        lateUs_ = -1;
    }
    outOfStepSinceUs_ = std::min(outOfStepSinceUs_, sinceUs);
    outOfStep_ = true;
}

// Bytes that put the line out of step have run out once it has stayed quiet for the guard
// after them: every late reply has come by then. After a miss alone nothing has come yet, and
// only a confirmed reply puts the line back in step.
void Exchanger::backInStepIfRunOut(qint64 nowUs)
{
    if (outOfStep_ && runOut_ && nowUs - line_.lastByteUs() >= runOutGuardUs_)
        outOfStep_ = false;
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

bool Exchanger::isDoubtful(quint64 id) const
{
    if (id == 0)
        return false;
    if (id == doubtfulId_)
        return true;
    // Taken while the line was out of step, and still waiting for its guard to pass.
    return state_ == State::Confirming && current_.id == id;
}

// ---- reply-driven exchanges ----

bool Exchanger::start(RequestKind kind, const QByteArray &request)
{
    return start(Exchange{kind, request, 0, false, policy_});
}

bool Exchanger::start(const Exchange &exchange)
{
    if (state_ != State::Idle)
        return false;
    settle();
    spec_ = exchange;
    driven_ = true;
    current_ = {};
    current_.kind = exchange.kind;
    current_.request = exchange.frame;
    current_.probe = exchange.probe;
    if (!port_.isOpen()) {
        current_.portLost = true;
        state_ = State::WaitingForLine;
        finish();
        return true;
    }
    attempt();
    return true;
}

ExchangeRecord Exchanger::run(RequestKind kind, const QByteArray &request)
{
    return run(Exchange{kind, request, 0, false, policy_});
}

ExchangeRecord Exchanger::run(const Exchange &exchange)
{
    std::optional<ExchangeRecord> outcome;
    QEventLoop loop;
    const auto connection = connect(this, &Exchanger::finished, &loop, [&](const ExchangeRecord &r) {
        outcome = r;
        loop.quit();
    });
    if (!start(exchange)) {
        disconnect(connection);
        ExchangeRecord refused;
        refused.kind = exchange.kind;
        refused.request = exchange.frame;
        refused.aborted = true;
        return refused;
    }
    if (!outcome)
        loop.exec();
    disconnect(connection);
    return *outcome;
}

void Exchanger::abort()
{
    if (state_ == State::Idle || !driven_)
        return;
    if (state_ == State::AwaitingReply || state_ == State::Confirming) {
        // Its reply, or the rest of it, may still come: the line is out of step.
        outOfStepSince(current_.writtenUs);
        line_.hold(monotonicMicros(), guardUs(), guardUs());
    }
    current_.aborted = true;
    finish();
}

void Exchanger::attempt()
{
    state_ = State::WaitingForLine;
    waitStartedUs_ = monotonicMicros();
    checkLine();
}

void Exchanger::checkLine()
{
    const qint64 now = monotonicMicros();
    if (line_.quietAt(now) || lineGivenUp_) {
        writeNow();
        return;
    }
    if (now >= line_.giveUpUs(waitStartedUs_)) {
        current_.lineNeverQuiet = true;
        giveUpOnLine();
        writeNow();
        return;
    }
    timer_.start(msUntil(std::min(line_.dueUs(), line_.giveUpUs(waitStartedUs_)), now));
}

// ---- the window's way ----

quint64 Exchanger::write(const Exchange &exchange)
{
    if (state_ != State::Idle || !port_.isOpen())
        return 0;
    spec_ = exchange;
    driven_ = false;
    current_ = {};
    current_.kind = exchange.kind;
    current_.request = exchange.frame;
    current_.probe = exchange.probe;
    return writeNow();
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
    if (!spec_.probe)
        ++stats_.requests;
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
    r.reply = spec_.policy.watchAfterReply ? all : all.left(end);
    if (driven_ && !behind_.isEmpty()) {
        stray_ += behind_;
        r.strayBytes += int(behind_.size());
    }
    closeAttempt(CloseReason::Complete);
}

// Bytes the attempt still waits for: those of the shortest reply (an exception, five bytes)
// while the function code is unknown, then those up to the reply's end.
void Exchanger::hint(int bytes)
{
    if (spec_.policy.gather)
        port_.wakeAfter(bytes);
}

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
    if (lastId_ != 0) {
        outOfStepSince(lastWriteUs_);
        runOut_ = true;
        runOutGuardUs_ = lateGuardUs(monotonicMicros());
    }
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
    const ReplyCheck check = checkReply(r.kind, r.request, r.reply);
    r.verdict = check.verdict;
    r.exceptionCode = check.exceptionCode;
    const bool whole = reason == CloseReason::Complete;
    // A whole further reply behind this one: this one may have been a late reply.
    const bool followed = whole && holdsWholeReply(r.kind, r.request, behind_, r.awaited);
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
    if (!behind_.isEmpty() && driven_)
        outOfStepSince(r.writtenUs); // the bytes behind the reply answered nothing: the next must be confirmed
    decide();
}

// The attempt's record is judged: whoever shows the line and counts gets it.
void Exchanger::report(const ExchangeRecord &record)
{
    ReplyCheck check = checkReply(record.kind, record.request, record.reply);
    if (record.verdict == ReplyVerdict::Doubtful)
        check.verdict = ReplyVerdict::Doubtful;
    countClosed(record);
    emit exchangeClosed(record);
    emit replyTaken(record.reply, check, record.attempts);
}

// The attempt's time is up without its whole reply: the rest of it, or all of it, may still be
// on its way and must find the line quiet for the hold, and so be thrown away, before the next
// request.
void Exchanger::missed()
{
    outOfStepSince(current_.writtenUs);
    runOut_ = false;
    const ExchangePolicy &p = spec_.policy;
    const qint64 guard = guardUs();
    const qint64 hold = p.holdMs >= 0 ? qint64(p.holdMs) * UsPerMs : replyDeadlineUs() - current_.writtenUs + guard;
    const qint64 silence = p.silenceMs >= 0 ? qint64(p.silenceMs) * UsPerMs : guard;
    line_.hold(current_.writtenUs, hold, silence);
    decide();
}

// Out of step: the reply counts once the line has stayed quiet for the guard after it.
void Exchanger::confirm()
{
    state_ = State::Confirming;
    const qint64 now = monotonicMicros();
    const qint64 guard = lateGuardUs(now);
    line_.hold(now, guard, guard);
    timer_.start(msUntil(now + guard, now));
}

void Exchanger::confirmed()
{
    outOfStep_ = false;
    state_ = State::AwaitingReply; // for decide(): the attempt is over
    report(current_);
    decide();
}

void Exchanger::doubt(ExchangeRecord &record)
{
    timer_.stop();
    record.verdict = ReplyVerdict::Doubtful;
    // It may have answered the request before its own.
    outOfStepSince(previousWriteUs_ >= 0 ? previousWriteUs_ : record.writtenUs);
    runOut_ = true;
    doubtfulId_ = record.id;
    if (!record.probe)
        ++stats_.doubtful;
    // The rest runs out before the next request, which then finds the line in step again.
    const qint64 guard = lateGuardUs(monotonicMicros());
    runOutGuardUs_ = guard;
    line_.hold(monotonicMicros(), guard, guard);
    emit exchangeDoubtful(record);
}

// The attempt is over: another try, the end of a reply-driven exchange, or the window's.
void Exchanger::decide()
{
    timer_.stop();
    const ExchangeRecord &r = current_;
    if (!driven_) {
        state_ = State::Idle;
        const bool watch = r.reason == CloseReason::Complete && r.verdict != ReplyVerdict::Doubtful
            && holding_ && spec_.policy.watchAfterReply;
        if (watch)
            held_ = r;
        else
            emit exchangeSettled(r);
        return;
    }
    // Another try on a line that never fell quiet would only wait as long again for the same noise.
    const bool retry = r.verdict != ReplyVerdict::Good && r.verdict != ReplyVerdict::Exception
        && r.attempts <= spec_.policy.retries && !r.lineNeverQuiet && !r.portLost;
    if (retry)
        attempt();
    else
        finish();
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
        if (state_ == State::AwaitingReply)
            closeAttempt(CloseReason::PortClosed);
        settle();
        return;
    }
    finish();
}

void Exchanger::finish()
{
    if (state_ == State::Idle)
        return;
    timer_.stop();
    hint(1);
    state_ = State::Idle;
    flushStray();
    current_.closedUs = monotonicMicros();
    if (current_.portLost && current_.verdict == ReplyVerdict::Good)
        current_.verdict = ReplyVerdict::Missing;
    emit exchangeSettled(current_);
    emit finished(current_);
}

void Exchanger::flushStray()
{
    if (stray_.isEmpty())
        return;
    const QByteArray stray = std::exchange(stray_, {});
    emit strayDiscarded(stray);
}

// ---- the record ----

void Exchanger::countClosed(const ExchangeRecord &record)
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
    if (whole)
        countRoundTrip(std::max<qint64>(0, record.lastByteUs - record.writtenUs));
}

void Exchanger::countRoundTrip(qint64 trip)
{
    stats_.maxRoundTripUs = std::max(stats_.maxRoundTripUs, trip);
    if (roundTrips_.size() == RoundTripWindow)
        roundTrips_.erase(roundTrips_.begin());
    roundTrips_.push_back(trip);
    std::vector<qint64> sorted = roundTrips_;
    std::sort(sorted.begin(), sorted.end());
    stats_.medianRoundTripUs = sorted[sorted.size() / 2];
    stats_.p95RoundTripUs = sorted[std::min(sorted.size() - 1, (sorted.size() * 95) / 100)];
}

void Exchanger::resetStats()
{
    stats_ = TrafficStats{};
    roundTrips_.clear();
}

TrafficChunk Exchanger::chunk(Direction direction, const QByteArray &bytes) const
{
    TrafficChunk c;
    c.timeUs = monotonicMicros();
    c.port = portNumber_;
    c.device = device_;
    c.direction = direction;
    if (state_ == State::AwaitingReply) {
        c.kind = current_.kind;
        c.exchange = current_.id;
    }
    c.bytes = bytes;
    return c;
}

} // namespace rtu
