// SPDX-License-Identifier: GPL-3.0-or-later
#include "temperatures.h"

#include "serialtable.h"

#include <cmath>
#include <numbers>

namespace sim {

namespace {

// A small integer hash, so each sensor's base value depends only on the seed and its place.
quint64 mix(quint64 x)
{
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    x ^= x >> 33;
    return x;
}

constexpr qint64 DriftPeriodMs = 10 * 60 * 1000;

} // namespace

TemperatureModel::TemperatureModel(quint64 seed, int driftHundredths)
    : seed_(seed), drift_(driftHundredths)
{
}

int TemperatureModel::baseHundredths(int channel, int index) const
{
    if (index == 0)
        return 2500;
    const quint64 h = mix(seed_ * 1000003ULL + quint64(channel) * 257ULL + quint64(index));
    // Every fifth sensor sits in a freezer, the others in a room or a warm process.
    if (index % 5 == 0)
        return -int(1000 + h % 1500);
    return int(1500 + h % 2500);
}

quint16 TemperatureModel::word(int channel, int index, qint64 msSinceStart) const
{
    const auto pin = pinned_.constFind({channel, index});
    int value = 0;
    if (pin != pinned_.cend()) {
        if (*pin == Absent)
            return NoSensor;
        value = *pin;
    } else {
        if (index > MaxPosition)
            return NoSensor;
        value = baseHundredths(channel, index);
        if (drift_ > 0) {
            const double phase = double(mix(quint64(channel) << 8 | quint64(index)) % 1000) / 1000.0;
            const double turn = double(msSinceStart % DriftPeriodMs) / double(DriftPeriodMs) + phase;
            value += int(std::lround(drift_ * std::sin(2 * std::numbers::pi * turn)));
        }
    }
    // The tool reads 0..40000 as positive and 40001..65534 as negative.
    value = qBound(-25535, value, 40000);
    return quint16(value < 0 ? 65536 + value : value);
}

} // namespace sim
