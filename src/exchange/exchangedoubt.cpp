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
    stats_.turnedDoubtful(record);
    // The rest runs out before the next request, which then finds the line in step again.
    const qint64 guard = lateGuardUs(monotonicMicros());
    runOutGuardUs_ = guard;
    line_.hold(monotonicMicros(), guard, guard);
    emit exchangeDoubtful(record);
}

// Bytes that answered no request came: whatever comes next may be late too, until they have
// run out.
void Exchanger::strayCame()
{
    outOfStepSince(lastWriteUs_);
    runOut_ = true;
    runOutGuardUs_ = lateGuardUs(monotonicMicros());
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
