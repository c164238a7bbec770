// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The statistics of a line's exchanges, counted by the engine as each request goes out, each
// attempt closes and each reply turns doubtful. A bus scan's probes are not counted.

#include "modbus/traffic.h"

#include <vector>

namespace rtu {

class ExchangeStats {
public:
    void requestSent(const ExchangeRecord &record);
    void closed(const ExchangeRecord &record);
    void turnedDoubtful(const ExchangeRecord &record);
    const TrafficStats &figures() const { return stats_; }
    void reset();

private:
    void roundTrip(qint64 trip);

    TrafficStats stats_;
    std::vector<qint64> roundTrips_;
};

} // namespace rtu
