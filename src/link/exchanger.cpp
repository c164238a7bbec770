// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/exchanger.h"

#include "link/serialcomm.h"

#include <QEventLoop>

#include <optional>

namespace rtu {

namespace {

int msUntil(qint64 dueUs, qint64 nowUs)
{
    // Rounded up, so the timer never fires before the moment it stands for.
    return dueUs <= nowUs ? 0 : int((dueUs - nowUs + 999) / 1000);
}

bool isException(const QByteArray &request, const QByteArray &reply)
{
    // The function code is the second byte; an exception repeats it with the top bit set, so a
    // request with 0x03 is refused with 0x83.
    return reply.size() >= 2 && request.size() >= 2 && quint8(reply[1]) == (quint8(request[1]) | 0x80);
}

} // namespace

Exchanger::Exchanger(SerialComm &port, QObject *parent) : QObject(parent), port_(port)
{
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &Exchanger::onTimer);
    connect(&port_, &SerialComm::OnComm, this, &Exchanger::onArrival);
    connect(&port_, &SerialComm::portLost, this, [this] {
        // Between exchanges there is nothing to end, so a lost port is ignored here and start()
        // finds it closed.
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
    // Ten bits a character, rounded up to a whole microsecond: 8 characters at 9600 baud take 8334
    // us.
    return (qint64(n) * 10 * 1000000 + baud - 1) / baud;
}

qint64 Exchanger::frameGapUs() const
{
    return (qint64(35) * 1000000 + baud_ - 1) / baud_; // 3.5 characters of 10 bits
}

qint64 Exchanger::lateReplyGuardUs() const
{
    // A negative guardMs_ stands for the reply timeout. The result never falls below the frame
    // gap, even with a guard of 0.
    return qMax(qint64(guardMs_ < 0 ? timeoutMs_ : guardMs_) * 1000, frameGapUs());
}

bool Exchanger::start(RequestKind kind, const QByteArray &request)
{
    if (state_ != State::Idle)
        return false;
    current_ = {};
    current_.kind = kind;
    current_.request = request;
    if (!port_.portOpen()) {
        current_.portLost = true;
        // finish() does nothing in Idle, so the state has to leave it first. finished is then
        // emitted before start() returns.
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
    // With a closed port start() has already delivered the outcome. A quit() before exec() has no
    // effect, so entering the loop then would wait for a signal that has passed.
    if (!outcome)
        loop.exec();
    disconnect(connection);
    return *outcome;
}

void Exchanger::abort()
{
    if (state_ == State::Idle)
        return;
    if (state_ == State::AwaitingReply) {
        // quietFromUs_ can lie in the future while the request is still going out; the larger
        // value keeps that. The reply given up here may still come, hence the long guard.
        quietFromUs_ = qMax(quietFromUs_, monotonicMicros());
        quietNeededUs_ = lateReplyGuardUs();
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
    discardStray();
    const qint64 now = monotonicMicros();
    const qint64 due = quietFromUs_ + quietNeededUs_;
    // Each stray byte moves the due moment on, so a line that is never quiet could hold the
    // request back for good. The second condition limits the wait, counted from the start of this
    // attempt, and then writes anyway.
    if (now >= due || now - waitStartedUs_ >= quietNeededUs_ + qint64(LongestLineWaitMs) * 1000) {
        write();
        return;
    }
    timer_.start(msUntil(due, now));
}

void Exchanger::write()
{
    // Whatever the system still holds for us belongs to no request of ours any more.
    port_.setInBufferCount(0);
    current_.reply.clear();
    current_.lastByteUs = -1;
    ++current_.attempts;
    // Worked out anew for each attempt, since collect() may have cut it to the exception length
    // during the last one.
    awaited_ = expectedReplyLength(current_.kind, current_.request);
    const qint64 now = monotonicMicros();
    current_.writtenUs = now;
    port_.output(current_.request);
    if (state_ == State::Idle)
        return; // the write failed, the port closed itself and the exchange has ended
    // Catches a port that is closed after the write although the exchange has not been ended by
    // portLost.
    if (!port_.portOpen()) {
        current_.portLost = true;
        finish();
        return;
    }
    emit frameSent(current_.request, current_.attempts);
    const qint64 requestUs = charactersUs(int(current_.request.size()), baud_);
    // The line counts as busy until the request's last character has left, not just until output()
    // returns.
    quietFromUs_ = now + requestUs;
    quietNeededUs_ = frameGapUs();
    state_ = State::AwaitingReply;
    // The timeout starts after the time both frames need on the line. At 9600 baud an 8-byte
    // request, a 7-byte reply and a 500 ms timeout give 8334 + 7292 + 500000 = 515626 us, so the
    // timer is set to 516 ms.
    const qint64 deadline = now + requestUs + charactersUs(awaited_, baud_) + qint64(timeoutMs_) * 1000;
    timer_.start(msUntil(deadline, now));
}

void Exchanger::onTimer()
{
    // One timer serves both states: the end of the wait for a quiet line, and the deadline of a
    // reply. At the deadline a partial reply is judged as it stands.
    if (state_ == State::WaitingForLine)
        checkLine();
    else if (state_ == State::AwaitingReply)
        endAttempt(false);
}

void Exchanger::onArrival()
{
    const qint64 now = monotonicMicros();
    quietFromUs_ = qMax(quietFromUs_, now);
    if (state_ != State::AwaitingReply) {
        discardStray();
        // The bytes just thrown away moved the quiet period, so the timer has to be set again for
        // the new due moment.
        if (state_ == State::WaitingForLine)
            checkLine();
        return;
    }
    collect();
    // A partial reply leaves the deadline running unchanged; further bytes do not extend it.
    if (awaited_ > 0 && current_.reply.size() >= awaited_)
        endAttempt(true);
}

void Exchanger::collect()
{
    for (;;) {
        // Two bytes first: the function code decides whether five bytes (an exception) or the
        // request's own reply length are awaited, and nothing past that end is taken.
        const int size = int(current_.reply.size());
        // For an awaited length of 7 this asks for 2 bytes, then 5. If the first two show an
        // exception, awaited_ drops to 5 and only 3 more are taken.
        const int need = size < 2 ? 2 - size : awaited_ - size;
        if (need <= 0)
            return;
        const QByteArray chunk = port_.take(need);
        if (chunk.isEmpty())
            return;
        current_.reply.append(chunk);
        current_.lastByteUs = monotonicMicros();
        if (isException(current_.request, current_.reply))
            awaited_ = ExceptionReplyLength;
    }
}

void Exchanger::endAttempt(bool complete)
{
    timer_.stop();
    current_.check = checkReply(current_.kind, current_.request, current_.reply);
    emit replyTaken(current_.reply, current_.check, current_.attempts);
    // Whatever follows the awaited length is no part of the reply, and it restarts the quiet
    // period.
    discardStray();
    if (!complete) {
        // The rest of this reply, or all of it, may still be on its way: it must find the line
        // quiet for the guard's length, and so be thrown away, before the next request.
        quietFromUs_ = qMax(quietFromUs_, monotonicMicros());
        quietNeededUs_ = lateReplyGuardUs();
    }
    // An exception is the module's answer, so asking again is pointless; other faults are retried.
    // With retries_ at 2 the request is written at most three times, as attempts counts the first
    // write too.
    const bool retry = !current_.check.ok() && current_.check.fault != ReplyFault::Exception
        && current_.attempts <= retries_;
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
    // Set even when take() returns nothing, because the port had reported bytes waiting.
    quietFromUs_ = qMax(quietFromUs_, monotonicMicros());
    if (!stray.isEmpty())
        emit strayDiscarded(stray);
}

void Exchanger::finish()
{
    if (state_ == State::Idle)
        return;
    timer_.stop();
    // Idle is set before the signal goes out, so a slot of finished can call start() without being
    // refused.
    state_ = State::Idle;
    current_.endedUs = monotonicMicros();
    // An exchange that lost its port must not carry a passing check; a fault already found is
    // kept.
    if (current_.portLost && current_.check.ok())
        current_.check = {ReplyFault::Missing};
    emit finished(current_);
}

} // namespace rtu
