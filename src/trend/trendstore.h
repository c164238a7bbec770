// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Readings by series (address, channel, sensor) in compact arrays: milliseconds since the
// epoch and hundredths of a degree, 12 bytes a reading. Filled by the log reader and by the
// live readings; read by the trend window. Qt Core only.

#include <QtGlobal>
#include <compare>
#include <limits>
#include <vector>

namespace acquisition {

struct SeriesKey {
    quint8 address = 0;
    quint8 channel = 0;
    quint16 sensor = 0;
    auto operator<=>(const SeriesKey &) const = default;
};

struct Series {
    SeriesKey key;
    std::vector<qint64> timesMs;
    std::vector<qint32> values; // hundredths, NoValue or Gap
    bool sorted = true;
};

class TrendStore {
public:
    // An absent sensor (0xFFFF): a reading, though of no temperature.
    static constexpr qint32 NoValue = std::numeric_limits<qint32>::min();
    // A read whose reply failed: no reading at all, only a break in the curve.
    static constexpr qint32 Gap = NoValue + 1;

    // The series of key, made when it is new; its index stays valid until clear().
    int seriesIndex(SeriesKey key);
    // -1 when there is no such series.
    int find(SeriesKey key) const;
    void add(int series, qint64 timeMs, qint32 value);
    void add(SeriesKey key, qint64 timeMs, qint32 value) { add(seriesIndex(key), timeMs, value); }

    const std::vector<Series> &series() const { return series_; }
    const Series &at(int index) const { return series_[std::size_t(index)]; }
    // Several files opened out of order leave some series unsorted: this puts them in time order.
    void sortSeries();
    void clear();
    qint64 readings() const { return readings_; }

private:
    std::vector<Series> series_;
    // (address, channel) to its sensors' series indexes, so a reading finds its series without
    // a hash or a search; made with the first series.
    std::vector<int> groupOf_;
    std::vector<std::vector<int>> sensorsOf_;
    qint64 readings_ = 0;
};

// The usual time between two readings of a series: the median step, taken over at most a few
// thousand steps spread over the series. 0 with fewer than two readings.
qint64 typicalStepMs(const Series &series);
// A step this much longer than the usual one means reads were missed: the curve breaks there.
inline bool missedReads(qint64 stepMs, qint64 typicalMs)
{
    return typicalMs > 0 && 2 * stepMs > 3 * typicalMs;
}
// Index of the newest entry that is a reading (not a Gap); -1 when there is none.
int newestReading(const Series &series);

} // namespace acquisition
