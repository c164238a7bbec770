// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// frmTrend: temperature against time for the series ticked in a tree of address, channel and
// sensor, from log files and from the readings of the running reads; and the newest value of
// every channel and sensor in a table. This joins the parts: the series tree, the plot and the
// latest table, the log files opened and the picture exported.

#include "acquisition/readingsfeed.h"
#include "trend/trendplot.h"
#include "trend/trendstore.h"
#include "kit/formcontext.h"

#include <QList>
#include <QWidget>

class QCheckBox;
class QHBoxLayout;
class QLabel;

namespace app {

class LatestTable;
class SeriesTree;

class TrendWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int MostCurves = TrendPlot::MostCurves;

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

protected:
    void showEvent(QShowEvent *event) override;

private:
    QHBoxLayout *buildButtons();
    void onTaken(const acquisition::TakenReadings &taken);
    void onFailed(const acquisition::FailedRead &failed);
    void seriesAdded();
    void clearAll();
    void scheduleUpdate();
    // force: also while the window is hidden, where the work otherwise waits until it shows.
    void updateCurves(bool force = false);
    void showFileNote(const QStringList &skipped);

    kit::FormContext ctx_;
    acquisition::TrendStore store_;
    SeriesTree *series_ = nullptr;
    QLabel *note_ = nullptr;
    QLabel *fileNote_ = nullptr;
    QCheckBox *follow_ = nullptr;
    TrendPlot *plot_ = nullptr;
    LatestTable *latest_ = nullptr;
    QStringList skippedLines_; // of the files shown, which had lines that are no rows
    bool updatePending_ = false;
};

} // namespace app
