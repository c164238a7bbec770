// SPDX-License-Identifier: GPL-3.0-or-later
// The end of an attempt (its report, then another try or the end of the exchange), and the
// reply-driven exchanges of qt6400ctl, qt6400d and the bus scan: the wait for a quiet line, the
// attempts and their retries.
#include "exchange/exchanger.h"

#include "exchange/linetime.h"
#include "wire/port.h"

#include <QEventLoop>
#include <algorithm>
#include <utility>

namespace rtu {

bool Exchanger::start(RequestKind kind, const QByteArray &request)
{
    return start(Exchange{kind, request, 0, false, policy_});
}

bool Exchanger::start(const Exchange &exchange)
{
    if (state_ != State::Idle)
        return false;
    settle();
    begin(exchange, true);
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

// The attempt's record is judged: whoever shows the line and counts gets it.
void Exchanger::report(const ExchangeRecord &record)
{
    ReplyCheck check = checkReply(record.kind, record.request, record.reply, record.framing);
    if (record.verdict == ReplyVerdict::Doubtful)
        check.verdict = ReplyVerdict::Doubtful;
    stats_.closed(record);
    emit exchangeClosed(record);
    emit replyTaken(record.reply, check, record.attempts);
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

} // namespace rtu
