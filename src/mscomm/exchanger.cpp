// SPDX-License-Identifier: GPL-3.0-or-later
#include "mscomm/exchanger.h"

#include "mscomm/serialcomm.h"

#include <QEventLoop>

#include <optional>
#include <utility>

namespace rtu {

namespace {

int msUntil(qint64 dueUs, qint64 nowUs)
{
    // Rounded up, so the timer never fires before the moment it stands for.
    return dueUs <= nowUs ? 0 : int((dueUs - nowUs + 999) / 1000);
}

} // namespace

Exchanger::Exchanger(SerialComm &port, QObject *parent) : QObject(parent), port_(port)
{
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &Exchanger::onTimer);
    connect(&port_, &SerialComm::OnComm, this, &Exchanger::onArrival);
    connect(&port_, &SerialComm::portLost, this, [this] {
        if (state_ == State::Idle)
            return;
        current_.portLost = true;
        finish();
    });
    port_.setInputMode(1);
    port_.setRThreshold(1);
}

void Exchanger::setBaud(int baud)
{
    if (baud > 0)
        baud_ = baud;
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

qint64 Exchanger::lateReplyGuardUs() const
{
    return qMax(qint64(guardMs_ < 0 ? timeoutMs_ : guardMs_) * 1000, frameGapUs());
}

bool Exchanger::start(RequestKind kind, const QByteArray &request)
{
    if (state_ != State::Idle)
        return false;
    current_ = {};
    lateProne_ = false;
    current_.kind = kind;
    current_.request = request;
    line_.setBursty(port_.isNetworkLink());
    if (!port_.portOpen()) {
        current_.portLost = true;
        state_ = State::WaitingForLine;
        finish();
        return true;
    }
    port_.setRThreshold(1);
    attempt();
    return true;
}

ExchangeOutcome Exchanger::run(RequestKind kind, const QByteArray &request)
{
    std::optional<ExchangeOutcome> outcome;
    QEventLoop loop;
    const auto connection = connect(this, &Exchanger::finished, &loop, [&](const ExchangeOutcome &o) {
        outcome = o;
        loop.quit();
    });
    if (!start(kind, request)) {
        disconnect(connection);
        ExchangeOutcome refused;
        refused.kind = kind;
        refused.request = request;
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
    if (state_ == State::Idle)
        return;
    if (state_ == State::AwaitingReply)
        line_.hold(monotonicMicros(), lateReplyGuardUs(), lateReplyGuardUs());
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
    discardStray();
    const qint64 now = monotonicMicros();
    if (line_.quietAt(now)) {
        write();
        return;
    }
    if (now >= line_.giveUpUs(waitStartedUs_)) {
        current_.lineNeverQuiet = true;
        write();
        return;
    }
    timer_.start(msUntil(qMin(line_.dueUs(), line_.giveUpUs(waitStartedUs_)), now));
}

void Exchanger::write()
{
    // Whatever the system still holds for us belongs to no request of ours any more.
    discardStray();
    flushStray();
    port_.setInBufferCount(0);
    current_.reply.clear();
    current_.lastByteUs = -1;
    ++current_.attempts;
    awaited_ = expectedReplyLength(current_.kind, current_.request);
    port_.wakeAfter(stillAwaited());
    const qint64 now = monotonicMicros();
    current_.writtenUs = now;
    port_.output(current_.request);
    if (state_ == State::Idle)
        return; // the write failed, the port closed itself and the exchange has ended
    if (!port_.portOpen()) {
        current_.portLost = true;
        finish();
        return;
    }
    emit frameSent(current_.request, current_.attempts);
    const qint64 requestUs = charactersUs(int(current_.request.size()), baud_);
    line_.hold(now + requestUs, frameGapUs(), frameGapUs());
    state_ = State::AwaitingReply;
    const qint64 deadline = now + requestUs + charactersUs(awaited_, baud_) + qint64(timeoutMs_) * 1000;
    timer_.start(msUntil(deadline, now));
}

void Exchanger::onTimer()
{
    if (state_ == State::WaitingForLine)
        checkLine();
    else if (state_ == State::AwaitingReply)
        endInTime();
    else if (state_ == State::Confirming)
        decide();
    else
        flushStray();
}

void Exchanger::onArrival()
{
    line_.heard(monotonicMicros());
    if (state_ == State::Confirming) {
        outOfStep();
        return;
    }
    if (state_ != State::AwaitingReply) {
        discardStray();
        if (state_ == State::WaitingForLine)
            checkLine();
        else // between exchanges the bytes of one gap go out together once the line falls quiet
            timer_.start(msUntil(monotonicMicros() + frameGapUs(), monotonicMicros()));
        return;
    }
    collect();
    if (awaited_ > 0 && current_.reply.size() >= awaited_)
        endAttempt(true);
}

// The attempt's time is up: what the link held back came in time and is the attempt's.
void Exchanger::endInTime()
{
    port_.pullIn();
    if (state_ != State::AwaitingReply)
        return; // the port went while the bytes were taken in
    collect();
    endAttempt(awaited_ > 0 && current_.reply.size() >= awaited_);
}

// Bytes the attempt still waits for: those of the shortest reply (an exception, five bytes)
// while the function code is unknown, then those up to the awaited end.
int Exchanger::stillAwaited() const
{
    if (awaited_ <= 0)
        return 1;
    const int size = int(current_.reply.size());
    const int end = size < 2 ? qMin(awaited_, ExceptionReplyLength) : awaited_;
    return qMax(1, end - size);
}

void Exchanger::collect()
{
    for (;;) {
        // Two bytes first: the function code decides whether five bytes (an exception) or the
        // request's own reply length are awaited, and nothing past that end is taken.
        const int size = int(current_.reply.size());
        const int need = size < 2 ? 2 - size : awaited_ - size;
        if (need <= 0)
            return;
        const QByteArray chunk = port_.take(need);
        if (chunk.isEmpty()) {
            port_.wakeAfter(stillAwaited());
            return;
        }
        current_.reply.append(chunk);
        current_.lastByteUs = monotonicMicros();
        awaited_ = replyEnd(awaited_, current_.request, current_.reply);
    }
}

void Exchanger::endAttempt(bool complete)
{
    timer_.stop();
    // From here on every byte counts as it comes: it may be a late reply.
    port_.wakeAfter(1);
    current_.check = checkReply(current_.kind, current_.request, current_.reply);
    emit replyTaken(current_.reply, current_.check, current_.attempts);
    discardStray();
    if (!complete) {
        // The rest of this reply, or all of it, may still be on its way: it must find the line
        // quiet for the guard's length, and so be thrown away, before the next request.
        lateProne_ = true;
        line_.hold(monotonicMicros(), lateReplyGuardUs(), lateReplyGuardUs());
    } else if (lateProne_) {
        confirm();
        return;
    }
    decide();
}

// After an attempt without its whole reply, the reply just taken may be that late one, with
// the retry's own reply still to come: it counts once the line has stayed quiet for the guard.
void Exchanger::confirm()
{
    state_ = State::Confirming;
    const qint64 now = monotonicMicros();
    line_.hold(now, lateReplyGuardUs(), lateReplyGuardUs());
    if (port_.inBufferCount() > 0) {
        outOfStep();
        return;
    }
    timer_.start(msUntil(line_.dueUs(), now));
}

void Exchanger::outOfStep()
{
    timer_.stop();
    discardStray();
    current_.check = {ReplyFault::OutOfStep};
    line_.hold(monotonicMicros(), lateReplyGuardUs(), lateReplyGuardUs());
    decide();
}

void Exchanger::decide()
{
    // Another try on a line that never fell quiet would only wait as long again for the same noise.
    const bool retry = !current_.check.ok() && current_.check.fault != ReplyFault::Exception
        && current_.attempts <= retries_ && !current_.lineNeverQuiet;
    if (retry)
        attempt();
    else
        finish();
}

void Exchanger::discardStray()
{
    if (!port_.portOpen() || port_.inBufferCount() == 0)
        return;
    const QByteArray stray = port_.take(port_.inBufferCount());
    line_.strayHeard(monotonicMicros());
    stray_ += stray;
    current_.strayBytes += int(stray.size());
}

void Exchanger::flushStray()
{
    if (stray_.isEmpty())
        return;
    const QByteArray stray = std::exchange(stray_, {});
    emit strayDiscarded(stray);
}

void Exchanger::finish()
{
    if (state_ == State::Idle)
        return;
    timer_.stop();
    port_.wakeAfter(1);
    state_ = State::Idle;
    flushStray();
    current_.endedUs = monotonicMicros();
    if (current_.portLost && current_.check.ok())
        current_.check = {ReplyFault::Missing};
    emit finished(current_);
}

} // namespace rtu
