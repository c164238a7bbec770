// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// frmTrend: temperature against time for the series ticked in a tree of address, channel and
// sensor, from log files and from the readings of the running reads; and the newest value of
// every channel and sensor in a table.

#include "acquisition/readingsfeed.h"
#include "trend/trendstore.h"
#include "kit/formcontext.h"

#include <QHash>
#include <QList>
#include <QWidget>

class QCheckBox;
class QCPGraph;
class QCustomPlot;
class QLabel;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace app {

class TrendWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int MostCurves = 16;

    // A tool window of frmMain; it shows the live readings from the moment it is made.
    TrendWindow(const kit::FormContext &ctx, acquisition::ReadingsFeed &feed, QWidget *parent);
    ~TrendWindow() override;

    // Shows these log files in place of what was shown; a file that cannot be read or is no
    // log is named in a message, the others are shown. False when any was refused.
    bool openFiles(QStringList paths);
    // cmdTrendOpen and cmdTrendExport through CommonDialog1.
    void chooseFiles();
    void chooseExport();
    bool exportPng(const QString &path);

    // Ticks the series' boxes in the tree (those it has).
    void tick(const QList<acquisition::SeriesKey> &keys, bool ticked = true);
    const acquisition::TrendStore &store() const { return store_; }
    QCustomPlot *plot() const { return plot_; }
    // The colour of the curve drawn for key, invalid when it is not drawn.
    QColor curveColour(acquisition::SeriesKey key) const;
    // Redraws now instead of at the next pass of the event loop, as a test or benchmark needs.
    void redrawNow();

private:
    struct Curve {
        acquisition::SeriesKey key;
        QCPGraph *graph = nullptr;
        int colour = 0;
        bool stale = true;
        std::size_t filled = 0; // readings of the series already in the graph
        qint64 typicalMs = 0;   // the series' usual step when the graph was filled
    };

protected:
    void showEvent(QShowEvent *event) override;

private:

    void buildControls();
    void onTaken(const acquisition::TakenReadings &taken);
    void onFailed(const acquisition::FailedRead &failed);
    void addSeriesItems();
    QTreeWidgetItem *seriesItem(acquisition::SeriesKey key);
    void onItemChanged(QTreeWidgetItem *item);
    void scheduleUpdate();
    // force: also while the window is hidden, where the work otherwise waits until it shows.
    void updateCurves(bool force = false);
    void fillGraph(Curve &curve);
    void appendToGraph(Curve &curve, const acquisition::Series &series);
    void markStale(acquisition::SeriesKey key);
    void tickFirstChannel();
    void rebuildLatest();
    void showLatest(int series);
    void keepNewestInView();
    void fitValues();
    void showWholeTime();

    kit::FormContext ctx_;
    acquisition::TrendStore store_;
    QTreeWidget *series_ = nullptr;
    QLabel *note_ = nullptr;
    QCheckBox *follow_ = nullptr;
    QCustomPlot *plot_ = nullptr;
    QTableWidget *latest_ = nullptr;
    QHash<quint32, QTreeWidgetItem *> items_;  // series and group items by packed key
    QList<acquisition::SeriesKey> ticked_;     // in the order they were ticked
    QList<Curve> curves_;
    QList<quint8> latestAddresses_;
    QList<quint16> latestSensors_;
    QList<quint32> latestRows_;   // address << 8 | channel of each row
    bool updatePending_ = false;
    bool filling_ = false;
    bool autoTicked_ = false;
};

} // namespace app
