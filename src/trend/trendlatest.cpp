// SPDX-License-Identifier: GPL-3.0-or-later
#include "trend/trendlatest.h"

#include "trend/trendparts.h"
#include "acquisition/readings.h"

#include <QDateTime>
#include <QHeaderView>
#include <QSet>

#include <algorithm>

namespace app {

using acquisition::Series;
using acquisition::TrendStore;
using trendparts::Text;

namespace {

// Lays out a grid from the series in a store and keeps each cell at its series' newest value.
// rebuild() collects the row and column keys, sorts them, and records their positions in two
// hashes; showNewest() finds its cell through those hashes. It must therefore follow a rebuild()
// for the same store, and a series that appeared since then has no cell until the next one.
constexpr int ChannelsShown = 10;

quint32 rowKey(acquisition::SeriesKey k)
{
    // Sorting these keys orders rows by address, then channel: address 1, channel 3 is 259 and
    // comes before address 2, channel 1, which is 513.
    return quint32(k.address) << 8 | k.channel;
}

QString valueShown(qint32 value)
{
    return value == TrendStore::NoValue || value == TrendStore::Gap ? trendparts::absentText()
                                                                    : acquisition::temperatureText(value);
}

template <class T> QList<T> sorted(const QSet<T> &set)
{
    // A QSet has no useful order of its own, so the keys are copied out and sorted.
    QList<T> list(set.cbegin(), set.cend());
    std::sort(list.begin(), list.end());
    return list;
}

} // namespace

LatestTable::LatestTable(QWidget *parent) : QTableWidget(parent)
{
    setObjectName(QStringLiteral("lstTrendLatest"));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    horizontalHeader()->setDefaultSectionSize(56);
    verticalHeader()->setDefaultSectionSize(22);
}

// Channels 1 to 10 of every address read, and any other channel a read named; the sensors of
// every series as columns.
void LatestTable::rebuild(const TrendStore &store)
{
    QSet<quint8> addressSet;
    QSet<quint16> sensorSet;
    QSet<quint32> rowSet;
    for (const Series &s : store.series()) {
        addressSet.insert(s.key.address);
        sensorSet.insert(s.key.sensor);
        rowSet.insert(rowKey(s.key));
    }
    // With no series yet, address 0 stands in so that the channel rows are still shown.
    const QList<quint8> addresses = addressSet.isEmpty() ? QList<quint8>{0} : sorted(addressSet);
    for (quint8 a : addresses) {
        for (int c = 1; c <= ChannelsShown; ++c)
            rowSet.insert(quint32(a) << 8 | quint32(c));
    }
    const QList<quint32> rows = sorted(rowSet);
    const QList<quint16> sensors = sorted(sensorSet);

    // Deletes the old cells and header texts; the positions in the hashes are stale from here and
    // are refilled below.
    clear();
    setRowCount(int(rows.size()));
    setColumnCount(int(sensors.size()));
    rowOf_.clear();
    columnOf_.clear();
    QStringList rowLabels;
    for (quint32 row : rows) {
        rowOf_.insert(row, int(rowLabels.size()));
        const int channel = int(row & 0xFF);
        // The address is named only when there are several to tell apart.
        rowLabels << (addressSet.size() > 1 ? Text::tr("地址%1 通道%2").arg(row >> 8).arg(channel)
                                            : Text::tr("通道%1").arg(channel));
    }
    setVerticalHeaderLabels(rowLabels);
    QStringList columnLabels;
    for (quint16 sensor : sensors) {
        columnOf_.insert(sensor, int(columnLabels.size()));
        columnLabels << QStringLiteral("%1#").arg(sensor);
    }
    setHorizontalHeaderLabels(columnLabels);
    for (int i = 0; i < int(store.series().size()); ++i) {
        const Series &s = store.at(i);
        auto *cell = new QTableWidgetItem(trendparts::absentText());
        cell->setTextAlignment(Qt::AlignCenter);
        // Row and column are both known, since their keys were gathered from these same series.
        // The table takes ownership of the cell.
        setItem(rowOf_.value(rowKey(s.key)), columnOf_.value(s.key.sensor), cell);
        // Must follow setItem(), as showNewest() only fills a cell that exists.
        showNewest(store, i);
    }
}

void LatestTable::showNewest(const TrendStore &store, int index)
{
    const Series &s = store.at(index);
    const int newest = acquisition::newestReading(s);
    const auto row = rowOf_.constFind(rowKey(s.key));
    const auto column = columnOf_.constFind(s.key.sensor);
    if (newest < 0 || row == rowOf_.cend() || column == columnOf_.cend())
        return;
    QTableWidgetItem *cell = item(*row, *column);
    // Row and column can both exist without a cell: with sensor 1 on channel 1 and sensor 2 on
    // channel 2, nothing lies at channel 1, sensor 2.
    if (!cell)
        return;
    cell->setText(valueShown(s.values[std::size_t(newest)]));
    cell->setToolTip(QDateTime::fromMSecsSinceEpoch(s.timesMs[std::size_t(newest)])
                         .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
}

} // namespace app
