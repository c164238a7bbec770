// SPDX-License-Identifier: GPL-3.0-or-later
#include "exchange/exchangestats.h"

#include <algorithm>

namespace rtu {

namespace {

// Percentiles are taken over the newest round trips only, so a loop left running for days
// keeps a bounded cost per closed exchange; the maximum covers them all.
constexpr std::size_t RoundTripWindow = 10000;

} // namespace

void ExchangeStats::requestSent(const ExchangeRecord &record)
{
    if (!record.probe)
        ++stats_.requests;
}

void ExchangeStats::turnedDoubtful(const ExchangeRecord &record)
{
    if (!record.probe)
        ++stats_.doubtful;
}

void ExchangeStats::closed(const ExchangeRecord &record)
{
    if (record.probe)
        return;
    // An empty reply counts as missing alone, whatever the close reason, and gives no round trip.
    if (record.reply.isEmpty()) {
        ++stats_.missing;
        return;
    }
    const bool whole = record.reason == CloseReason::Complete;
    // The close reason decides this, not the verdict: a whole reply with a bad CRC counts under
    // both complete and crcErrors.
    ++(whole ? stats_.complete : stats_.shortReplies);
    switch (record.verdict) {
    case ReplyVerdict::BadCrc: ++stats_.crcErrors; break;
    case ReplyVerdict::Exception: ++stats_.exceptions; break;
    case ReplyVerdict::WrongAddress: ++stats_.wrongAddress; break;
    case ReplyVerdict::WrongFunction: ++stats_.wrongFunction; break;
    case ReplyVerdict::Mismatch: ++stats_.mismatched; break;
    case ReplyVerdict::Long: ++stats_.extraBytes; break;
    // Doubtful has its own count, kept by turnedDoubtful().
    case ReplyVerdict::Good:
    case ReplyVerdict::Short:
    case ReplyVerdict::Missing:
    case ReplyVerdict::Doubtful:
        break;
    }
    if (whole)
        roundTrip(std::max<qint64>(0, record.lastByteUs - record.writtenUs));
}

void ExchangeStats::roundTrip(qint64 trip)
{
    stats_.maxRoundTripUs = std::max(stats_.maxRoundTripUs, trip);
    // Trips stay in order of arrival, so the first is the oldest; sorting therefore works on a
    // copy.
    if (roundTrips_.size() == RoundTripWindow)
        roundTrips_.erase(roundTrips_.begin());
    roundTrips_.push_back(trip);
    std::vector<qint64> sorted = roundTrips_;
    std::sort(sorted.begin(), sorted.end());
    // An even count takes the upper middle: of 4 trips, index 2, the third smallest.
    stats_.medianRoundTripUs = sorted[sorted.size() / 2];
    // Of 100 trips this is index 95, the 96th smallest; of 20 or fewer, the largest.
    stats_.p95RoundTripUs = sorted[std::min(sorted.size() - 1, (sorted.size() * 95) / 100)];
}

void ExchangeStats::reset()
{
    stats_ = TrafficStats{};
    // Trips left here would enter the next percentiles beside a maximum that starts afresh.
    roundTrips_.clear();
}

} // namespace rtu
