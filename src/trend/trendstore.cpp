// SPDX-License-Identifier: GPL-3.0-or-later
#include "trend/trendstore.h"

#include <algorithm>
#include <numeric>

namespace acquisition {

namespace {

// Keeps readings in one pair of arrays per series and finds a series in two steps: address and
// channel pick a group from a table of 65536 entries, then a binary search finds the sensor in it.
// Both steps lead to an index into series_, which only grows until clear(), so an index stays good
// while readings are added or sorted.
int groupKey(SeriesKey key)
{
    return key.address << 8 | key.channel;
}

bool bySensor(const std::pair<quint16, int> &entry, quint16 sensor)
{
    return entry.first < sensor;
}

} // namespace

int TrendStore::find(SeriesKey key) const
{
    if (groupOf_.empty())
        return -1;
    const int group = groupOf_[std::size_t(groupKey(key))];
    if (group < 0)
        return -1;
    const auto &sensors = sensorsOf_[std::size_t(group)];
    const auto at = std::lower_bound(sensors.begin(), sensors.end(), key.sensor, bySensor);
    // The search gives the first sensor not below the wanted one: looking for 3 among 1 and 5
    // lands on 5, hence the comparison.
    return at != sensors.end() && at->first == key.sensor ? at->second : -1;
}

int TrendStore::seriesIndex(SeriesKey key)
{
    const int known = find(key);
    if (known >= 0)
        return known;
    // Must come before the check for a full store: noteLeftOut has no bit for a higher sensor and
    // would write into another key's or past the end.
    if (key.sensor > HighestSensor)
        return -1;
    if (int(series_.size()) >= MostSeries) {
        noteLeftOut(key);
        return -1;
    }
    if (groupOf_.empty())
        groupOf_.assign(256 * 256, -1);
    int &group = groupOf_[std::size_t(groupKey(key))];
    if (group < 0) {
        group = int(sensorsOf_.size());
        sensorsOf_.emplace_back();
    }
    auto &sensors = sensorsOf_[std::size_t(group)];
    const int index = int(series_.size());
    sensors.insert(std::lower_bound(sensors.begin(), sensors.end(), key.sensor, bySensor), {key.sensor, index});
    series_.push_back(Series{key, {}, {}, true});
    return index;
}

void TrendStore::noteLeftOut(SeriesKey key)
{
    constexpr std::size_t Sensors = HighestSensor + 1;
    if (refused_.empty())
        refused_.assign(256 * 256 * Sensors, false);
    // Each address and channel has 382 bits: channel 1 of address 0, sensor 5, is bit 387.
    const std::size_t bit = std::size_t(groupKey(key)) * Sensors + key.sensor;
    if (!refused_[bit]) {
        refused_[bit] = true;
        ++leftOut_;
    }
}

void TrendStore::add(int index, qint64 timeMs, qint32 value)
{
    Series &s = series_[std::size_t(index)];
    // Equal times still count as sorted; only a step back asks for sortSeries.
    if (!s.timesMs.empty() && timeMs < s.timesMs.back())
        s.sorted = false;
    s.timesMs.push_back(timeMs);
    s.values.push_back(value);
    ++readings_;
}

void TrendStore::sortSeries()
{
    for (Series &s : series_) {
        if (s.sorted)
            continue;
        // Sorts positions instead of readings, so that times and values move alike: times 30, 10,
        // 20 give the order 1, 2, 0. Equal times keep the order they came in.
        std::vector<std::size_t> order(s.timesMs.size());
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(),
                         [&s](std::size_t a, std::size_t b) { return s.timesMs[a] < s.timesMs[b]; });
        std::vector<qint64> times(order.size());
        std::vector<qint32> values(order.size());
        for (std::size_t i = 0; i < order.size(); ++i) {
            times[i] = s.timesMs[order[i]];
            values[i] = s.values[order[i]];
        }
        s.timesMs = std::move(times);
        s.values = std::move(values);
        s.sorted = true;
    }
}

qint64 typicalStepMs(const Series &series)
{
    const std::size_t n = series.timesMs.size();
    if (n < 2)
        return 0;
    constexpr std::size_t MostSteps = 4096;
    // 10001 readings give a stride of 2 and 5000 steps. Each step is still between two neighbours,
    // and rounding down lets the count reach nearly twice MostSteps.
    const std::size_t stride = std::max<std::size_t>(1, (n - 1) / MostSteps);
    std::vector<qint64> steps;
    steps.reserve((n - 1) / stride + 1);
    for (std::size_t i = 1; i < n; i += stride)
        steps.push_back(series.timesMs[i] - series.timesMs[i - 1]);
    const auto middle = steps.begin() + std::ptrdiff_t(steps.size() / 2);
    std::nth_element(steps.begin(), middle, steps.end());
    return *middle;
}

int newestReading(const Series &series)
{
    for (int i = int(series.values.size()) - 1; i >= 0; --i) {
        if (series.values[std::size_t(i)] != TrendStore::Gap)
            return i;
    }
    return -1;
}

void TrendStore::clear()
{
    series_.clear();
    groupOf_.clear();
    sensorsOf_.clear();
    refused_.clear();
    refused_.shrink_to_fit();
    leftOut_ = 0;
    readings_ = 0;
}

} // namespace acquisition
