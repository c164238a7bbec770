// SPDX-License-Identifier: GPL-3.0-or-later
#include "trend/trendstore.h"

#include <algorithm>
#include <numeric>

namespace acquisition {

namespace {

int groupKey(SeriesKey key)
{
    return key.address << 8 | key.channel;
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
    return key.sensor < sensors.size() ? sensors[key.sensor] : -1;
}

int TrendStore::seriesIndex(SeriesKey key)
{
    if (groupOf_.empty())
        groupOf_.assign(256 * 256, -1);
    int &group = groupOf_[std::size_t(groupKey(key))];
    if (group < 0) {
        group = int(sensorsOf_.size());
        sensorsOf_.emplace_back();
    }
    auto &sensors = sensorsOf_[std::size_t(group)];
    if (key.sensor >= sensors.size())
        sensors.resize(std::size_t(key.sensor) + 1, -1);
    int &index = sensors[key.sensor];
    if (index < 0) {
        index = int(series_.size());
        series_.push_back(Series{key, {}, {}, true});
    }
    return index;
}

void TrendStore::add(int index, qint64 timeMs, qint32 value)
{
    Series &s = series_[std::size_t(index)];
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
    readings_ = 0;
}

} // namespace acquisition
