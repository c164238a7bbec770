// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// pltTrend: the curves of the ticked series against time. The wheel zooms and a drag pans the
// time axis only; the temperature axis spans what is in view.

#include "trend/trendstore.h"

#include <QList>
#include <qcustomplot.h>

namespace app {

class TrendPlot : public QCustomPlot {
    Q_OBJECT
public:
    static constexpr int MostCurves = 16;

    explicit TrendPlot(QWidget *parent = nullptr);

    // Draws the first MostCurves of keys from store, each series in a colour of its own while
    // it stays drawn. True when anything drawn changed.
    bool draw(const QList<acquisition::SeriesKey> &keys, acquisition::TrendStore &store);
    // The series has readings the curve does not show yet.
    void markStale(acquisition::SeriesKey key);
    void removeCurves();

    void keepNewestInView();
    void showWholeTime();
    void fitValues();
    // The colour of the curve drawn for key, invalid when it is not drawn.
    QColor curveColour(acquisition::SeriesKey key) const;

signals:
    // The operator took hold of the time axis: he wants to look back.
    void letGo();

private:
    struct Curve {
        acquisition::SeriesKey key;
        QCPGraph *graph = nullptr;
        int colour = 0;
        bool stale = true;
        std::size_t filled = 0; // readings of the series already in the graph
        qint64 typicalMs = 0;   // the series' usual step when the graph was filled
    };

    void addCurve(acquisition::SeriesKey key);
    void fillGraph(Curve &curve, acquisition::TrendStore &store);
    void appendToGraph(Curve &curve, const acquisition::Series &series);
    void markFew(Curve &curve, std::size_t readings);

    QList<Curve> curves_;
};

} // namespace app
