// SPDX-License-Identifier: GPL-3.0-or-later
// Reply-driven exchanges: the wait for a quiet line, the attempts and their retries, and the
// end of the exchange, for qt6400ctl, qt6400d and the bus scan.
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

} // namespace rtu
