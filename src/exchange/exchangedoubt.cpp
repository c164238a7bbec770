// SPDX-License-Identifier: GPL-3.0-or-later
// The engine's rules of doubt: when the line is out of step, how long a reply's guard lasts,
// and what a miss, a confirmed reply and a doubtful one do to the line.
#include "exchange/exchanger.h"

#include "exchange/linetime.h"
#include "wire/port.h"

#include <algorithm>

namespace rtu {

qint64 Exchanger::guardUs() const
{
    return guardFor(previousWriteUs_ < 0 ? 0 : current_.writtenUs - previousWriteUs_);
}

qint64 Exchanger::guardFor(qint64 paceUs) const
{
    const ExchangePolicy &p = spec_.policy;
    if (p.guardMs == 0)
        return frameGapUs();
    const qint64 base = qint64(p.guardMs > 0 ? p.guardMs : std::max(p.timeoutMs, p.holdMs)) * UsPerMs;
    return std::max({base, std::min(paceUs, qint64(MaxGuardMs) * UsPerMs), frameGapUs()});
}

// Bytes that put the line out of step have run out once it has stayed quiet for the guard
// after them: every late reply has come by then. After a miss alone nothing has come yet, and
// only a confirmed reply puts the line back in step.
void Exchanger::backInStepIfRunOut(qint64 nowUs)
{
    if (outOfStep_ && runOut_ && nowUs - line_.lastByteUs() >= runOutGuardUs_)
        outOfStep_ = false;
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

// The attempt's time is up without its whole reply: the rest of it, or all of it, may still be
// on its way and must find the line quiet for the hold, and so be thrown away, before the next
// request.
void Exchanger::missed()
{
    outOfStep_ = true;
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
    const qint64 guard = guardUs();
    line_.hold(now, guard, guard);
    timer_.start(msUntil(now + guard, now));
}

void Exchanger::confirmed()
{
    outOfStep_ = false;
    state_ = State::AwaitingReply; // for decide(): the attempt is over
    decide();
}

void Exchanger::doubt(ExchangeRecord &record)
{
    timer_.stop();
    record.verdict = ReplyVerdict::Doubtful;
    outOfStep_ = runOut_ = true;
    doubtfulId_ = record.id;
    stats_.turnedDoubtful(record);
    // The rest runs out before the next request, which then finds the line in step again.
    const qint64 guard = guardUs();
    runOutGuardUs_ = guard;
    line_.hold(monotonicMicros(), guard, guard);
    emit exchangeDoubtful(record);
}

// Bytes that answered no request came: whatever comes next may be late too, until they have
// run out.
void Exchanger::strayCame()
{
    outOfStep_ = runOut_ = true;
    runOutGuardUs_ = guardFor(lastWriteUs_ < 0 ? 0 : monotonicMicros() - lastWriteUs_);
}

// A whole further reply behind this one in the same read (one that passes its checks, or a
// Modbus exception): this one may have been a late reply.
bool Exchanger::furtherReplyBehind() const
{
    const ExchangeRecord &r = current_;
    const int end = replyEnd(r.awaited, r.request, behind_);
    if (end <= 0 || behind_.size() < end)
        return false;
    const ReplyVerdict verdict = checkReply(r.kind, r.request, behind_.left(end), r.framing).verdict;
    return verdict == ReplyVerdict::Good || verdict == ReplyVerdict::Exception;
}

} // namespace rtu
