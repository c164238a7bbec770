// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// lstTrendSeries: the series of the trend window as a tree of address, channel and sensor, each
// with a box to tick; remembers the order they were ticked in, which decides what is drawn.

#include "trend/trendstore.h"

#include <QHash>
#include <QList>
#include <QTreeWidget>

namespace app {

class SeriesTree : public QTreeWidget {
    Q_OBJECT
public:
    explicit SeriesTree(QWidget *parent = nullptr);

    // Forgets every series and tick.
    void clearSeries();
    // Adds the series of store the tree does not have yet, each in number order.
    void addSeries(const acquisition::TrendStore &store);
    // Ticks the series' boxes (those it has).
    void tick(const QList<acquisition::SeriesKey> &keys, bool ticked = true);
    // The first readings to come, or a file just opened, show their first channel without a
    // click; once, until allowFirstTick().
    void tickFirstChannel(int most);
    void allowFirstTick() { autoTicked_ = false; }
    // In the order they were ticked.
    const QList<acquisition::SeriesKey> &ticked() const { return ticked_; }

signals:
    void tickedChanged();

private:
    QTreeWidgetItem *groupItem(int level, acquisition::SeriesKey key, QTreeWidgetItem *parent,
                               const QString &text, int order);
    void onItemChanged(QTreeWidgetItem *item);

    QHash<quint64, QTreeWidgetItem *> items_; // by level and packed key
    QList<acquisition::SeriesKey> ticked_;
    bool filling_ = false;
    bool autoTicked_ = false;
};

} // namespace app
