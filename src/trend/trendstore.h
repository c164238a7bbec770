// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Readings by series (address, channel, sensor) in compact arrays: milliseconds since the
// epoch and hundredths of a degree, 12 bytes a reading. Filled by the log reader and by the
// live readings; read by the trend window. Qt Core only.

#include <QtGlobal>
#include <compare>
#include <utility>
#include <limits>
#include <vector>

namespace acquisition {

struct SeriesKey {
    quint8 address = 0;
    quint8 channel = 0;
    quint16 sensor = 0;
    auto operator<=>(const SeriesKey &) const = default;
};

// The highest sensor number a read can bring: the start register's low byte (255) and at most
// 127 registers, all a reply's one-byte byte count holds. A higher one comes from no module.
constexpr int HighestSensor = 255 + 126;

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

    // What the trend window can show and a file can bring: more would take the machine's memory
    // for curves nobody can tick.
    static constexpr int MostSeries = 4096;

    // The series of key, made when it is new; its index stays valid until clear(). -1 for a
    // sensor above HighestSensor, and for a new series once the store holds MostSeries (counted
    // in leftOut()).
    int seriesIndex(SeriesKey key);
    // -1 when there is no such series.
    int find(SeriesKey key) const;
    void add(int series, qint64 timeMs, qint32 value);

    const std::vector<Series> &series() const { return series_; }
    const Series &at(int index) const { return series_[std::size_t(index)]; }
    // Several files opened out of order leave some series unsorted: this puts them in time order.
    void sortSeries();
    void clear();
    qint64 readings() const { return readings_; }
    // Distinct series refused since clear() because the store was full.
    int leftOut() const { return leftOut_; }

private:
    using SensorIndex = std::pair<quint16, int>; // sensor, series index
    void noteLeftOut(SeriesKey key);

    std::vector<Series> series_;
    // (address, channel) to its group; a group holds only the sensors it has, in number order,
    // so a file of scattered sensor numbers costs what it brings, not the numbers' range.
    std::vector<int> groupOf_;
    std::vector<std::vector<SensorIndex>> sensorsOf_;
    // One bit per possible key refused, so that each is counted once; made at the first.
    std::vector<bool> refused_;
    int leftOut_ = 0;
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
