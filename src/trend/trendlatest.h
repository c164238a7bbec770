// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// lstTrendLatest: the newest value of every series, a row per address and channel and a column
// per sensor number. Channels 1 to 10 of every address have their rows, as the module has
// them; a cell is there only where its channel has that sensor.

#include "trend/trendstore.h"

#include <QHash>
#include <QTableWidget>

namespace app {

class LatestTable : public QTableWidget {
    Q_OBJECT
public:
    explicit LatestTable(QWidget *parent = nullptr);

    // Lays the table out for the series of store and shows their newest values.
    void rebuild(const acquisition::TrendStore &store);
    // The newest value of series index of store, which the table was laid out for.
    void showNewest(const acquisition::TrendStore &store, int index);

private:
    QHash<quint32, int> rowOf_;    // address << 8 | channel
    QHash<quint16, int> columnOf_; // sensor
};

} // namespace app
