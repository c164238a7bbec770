// SPDX-License-Identifier: GPL-3.0-or-later
#include "trend/trendwindow.h"

#include "kit/buttons.h"
#include "trend/trendfiles.h"
#include "trend/trendlatest.h"
#include "trend/trendseries.h"
#include "trend/trendparts.h"
#include "acquisition/readings.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace app {

using acquisition::SeriesKey;
using acquisition::TrendStore;
using trendparts::noteLabel;
using trendparts::Text;

namespace {

// Shows live readings and opened log files as curves, with a tree to tick them in and a table of
// the latest values. Readings go into store_ first; the plot is then told which series are stale,
// and scheduleUpdate gathers the changes into one updateCurves. Ticks in the tree arrive there
// too, through tickedChanged. Opening files replaces everything held so far, while later live
// readings are added to what the files brought.
QString Title()
{
    return Text::tr("温度曲线");
}

QString ErrorTitle()
{
    return Text::tr("系统出错提示");
}

qint32 storedValue(quint16 raw)
{
    // An absent sensor gets its own mark instead of being converted to a temperature, so it cannot
    // pass for a measured value.
    return raw == acquisition::AbsentSensor ? TrendStore::NoValue : acquisition::hundredths(raw);
}

// A column of parts without a margin of its own, inside the window's.
QVBoxLayout *bareColumn(QWidget *holder)
{
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

} // namespace

TrendWindow::TrendWindow(const kit::FormContext &ctx, acquisition::ReadingsFeed &feed, QWidget *parent)
    : QWidget(parent, Qt::Window), ctx_(ctx)
{
    setObjectName(QStringLiteral("frmTrend"));
    setWindowTitle(Title());
    resize(1100, 720);

    series_ = new SeriesTree;
    connect(series_, &SeriesTree::tickedChanged, this, &TrendWindow::scheduleUpdate);
    note_ = noteLabel("lblTrendNote");
    fileNote_ = noteLabel("lblTrendFileNote");
    auto *left = new QWidget;
    QVBoxLayout *leftLayout = bareColumn(left);
    leftLayout->addWidget(series_);
    leftLayout->addWidget(note_);
    leftLayout->addWidget(fileNote_);

    plot_ = new TrendPlot;
    auto *top = new QWidget;
    QVBoxLayout *topLayout = bareColumn(top);
    // buildButtons makes follow_, so it has to run before the connection below uses it.
    topLayout->addLayout(buildButtons());
    // Panning by hand means the operator wants to look back: the newest data let go.
    connect(plot_, &TrendPlot::letGo, follow_, [this] { follow_->setChecked(false); });
    topLayout->addWidget(plot_, 1);

    latest_ = new LatestTable;
    auto *right = new QSplitter(Qt::Vertical);
    right->addWidget(top);
    right->addWidget(latest_);
    right->setStretchFactor(0, 1);
    // Room for the ten channel rows without scrolling.
    right->setSizes({420, 270});
    auto *split = new QSplitter(Qt::Horizontal);
    split->addWidget(left);
    split->addWidget(right);
    split->setStretchFactor(1, 1);
    split->setSizes({220, 880});
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(split);
    latest_->rebuild(store_);

    // Connected last, when the tree, plot, notes and table that the handlers use all exist.
    connect(&feed, &acquisition::ReadingsFeed::readingsTaken, this, &TrendWindow::onTaken);
    connect(&feed, &acquisition::ReadingsFeed::readFailed, this, &TrendWindow::onFailed);
}

TrendWindow::~TrendWindow() = default;

QHBoxLayout *TrendWindow::buildButtons()
{
    follow_ = new QCheckBox(Text::tr("跟随"));
    follow_->setObjectName(QStringLiteral("chkTrendFollow"));
    // Ticked before toggled is connected, so the handler does not run while the window is being
    // built.
    follow_->setChecked(true);
    connect(follow_, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            plot_->keepNewestInView();
    });
    auto *open = new QPushButton(Text::tr("打开记录…"));
    open->setObjectName(QStringLiteral("cmdTrendOpen"));
    connect(open, &QPushButton::clicked, this, &TrendWindow::chooseFiles);
    auto *exportButton = new QPushButton(Text::tr("导出图片…"));
    exportButton->setObjectName(QStringLiteral("cmdTrendExport"));
    connect(exportButton, &QPushButton::clicked, this, &TrendWindow::chooseExport);
    kit::fitText(open);
    kit::fitText(exportButton);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(follow_);
    buttons->addStretch();
    buttons->addWidget(open);
    buttons->addWidget(exportButton);
    return buttons;
}

// ---- data in ----

void TrendWindow::onTaken(const acquisition::TakenReadings &taken)
{
    const qint64 ms = taken.time.toMSecsSinceEpoch();
    const auto &r = taken.readings;
    // Both counts are taken before the loop, to tell afterwards whether this read brought new
    // series or had some refused.
    const int known = int(store_.series().size());
    const int leftOut = store_.leftOut();
    for (int k = 0; k < r.raw.size(); ++k) {
        const SeriesKey key{r.address, r.channel, quint16(r.sensor(k))};
        const int index = store_.seriesIndex(key);
        if (index < 0)
            continue;
        store_.add(index, ms, storedValue(r.raw[k]));
        plot_->markStale(key);
        // Indexes grow from the end, so with 3 series known, index 3 is new. Only older series are
        // updated one by one; the new ones reach the table when seriesAdded rebuilds it.
        if (index < known)
            latest_->showNewest(store_, index);
    }
    if (int(store_.series().size()) != known)
        seriesAdded();
    // Passes the skipped lines again, so the files' part of the note stays beside the new count.
    if (store_.leftOut() != leftOut)
        showFileNote(skippedLines_);
    scheduleUpdate();
}

void TrendWindow::onFailed(const acquisition::FailedRead &failed)
{
    const qint64 ms = failed.time.toMSecsSinceEpoch();
    for (int k = 0; k < failed.count; ++k) {
        const SeriesKey key{failed.address, failed.channel, quint16(failed.start + k)};
        // Looks up without creating: a failed read breaks the curves there are, but makes no
        // series for a sensor that never answered.
        const int index = store_.find(key);
        if (index < 0)
            continue;
        store_.add(index, ms, TrendStore::Gap);
        plot_->markStale(key);
    }
    scheduleUpdate();
}

void TrendWindow::seriesAdded()
{
    // The tree must have the new items before tickFirstChannel can find a channel in it.
    series_->addSeries(store_);
    latest_->rebuild(store_);
    series_->tickFirstChannel(MostCurves);
}

void TrendWindow::clearAll()
{
    // A curve remembers how many readings of its series it already holds. That count means nothing
    // once the store is emptied and filled anew, so the curves go as well. The table is left alone
    // here; openFiles rebuilds it after reading.
    plot_->removeCurves();
    series_->clearSeries();
    store_.clear();
    skippedLines_.clear();
}

bool TrendWindow::openFiles(QStringList paths)
{
    // A copy, since clearAll empties the tree's own list.
    const QList<SeriesKey> wasTicked = series_->ticked();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    clearAll();
    const OpenedLogs opened = readLogFiles(std::move(paths), store_);
    skippedLines_ = opened.skipped;
    QList<SeriesKey> again;
    // Keeps the old ticks that the new files also have, in their old order, which decides what is
    // drawn when there are too many.
    for (const SeriesKey &key : wasTicked) {
        if (store_.find(key) >= 0)
            again << key;
    }
    series_->addSeries(store_);
    latest_->rebuild(store_);
    series_->allowFirstTick();
    if (again.isEmpty())
        series_->tickFirstChannel(MostCurves);
    else
        series_->tick(again);
    // Ticking has only scheduled an update. It is forced here so that showWholeTime finds the new
    // curves, and so that it also happens in a hidden window.
    updateCurves(true);
    plot_->showWholeTime();
    showFileNote(skippedLines_);
    setWindowTitle(opened.shown.isEmpty()
                       ? Title()
                       : QStringLiteral("%1 - %2").arg(Title(), opened.shown.join(Text::tr("，"))));
    // Restored before the prompt, which would otherwise show under the wait cursor.
    QApplication::restoreOverrideCursor();
    if (!opened.refused.isEmpty())
        ctx_.prompt->show(ErrorTitle(), opened.refused.join(QLatin1Char('\n')), kit::PromptIcon::Exclamation);
    // False as soon as one file was refused, even though the readings of the others are loaded and
    // shown.
    return opened.refused.isEmpty();
}

// What of the files is not shown: lines that are no rows, and series beyond what the window
// holds.
void TrendWindow::showFileNote(const QStringList &skipped)
{
    QStringList lines = skipped;
    if (store_.leftOut() > 0)
        lines << Text::tr("曲线超过%1条：另有%2条未载入。").arg(TrendStore::MostSeries).arg(store_.leftOut());
    fileNote_->setText(lines.join(QLatin1Char('\n')));
    fileNote_->setVisible(!lines.isEmpty());
}

void TrendWindow::chooseFiles()
{
    const QStringList paths = chooseLogFiles(ctx_);
    // An empty list leaves the present curves as they are, since openFiles would clear them first.
    if (!paths.isEmpty())
        openFiles(paths);
}

void TrendWindow::chooseExport()
{
    const QString path = chooseExportPath(ctx_);
    if (!path.isEmpty() && !exportPng(path))
        ctx_.prompt->show(ErrorTitle(), Text::tr("图片无法保存：%1").arg(QDir::toNativeSeparators(path)),
                          kit::PromptIcon::Critical);
}

bool TrendWindow::exportPng(const QString &path)
{
    // An update may still be waiting for its timer or for a hidden window; without it the picture
    // would lack the latest readings and ticks.
    if (updatePending_)
        updateCurves(true);
    // A window never shown has no size of its own yet; the picture gets a usable one.
    const int width = std::max(plot_->width(), 800);
    // Each side is raised on its own: a plot of 640 by 480 is saved as 800 by 480.
    const int height = std::max(plot_->height(), 450);
    return plot_->savePng(path, width, height);
}

void TrendWindow::tick(const QList<SeriesKey> &keys, bool ticked)
{
    // Only the boxes change here. The curves follow through tickedChanged once the event loop
    // runs; redrawNow brings them at once.
    series_->tick(keys, ticked);
}

// ---- the curves ----

void TrendWindow::scheduleUpdate()
{
    if (updatePending_)
        return;
    updatePending_ = true;
    // A timer of zero runs when control is back in the event loop, so ticking a channel of 16
    // sensors draws once, not 16 times. The flag is asked again because a forced update may have
    // done the work in the meantime.
    QTimer::singleShot(0, this, [this] {
        if (updatePending_)
            updateCurves();
    });
}

// A hidden window keeps its readings but draws nothing until it is shown again.
void TrendWindow::updateCurves(bool force)
{
    if (!force && !isVisible()) {
        updatePending_ = true;
        return;
    }
    updatePending_ = false;
    const QList<SeriesKey> &ticked = series_->ticked();
    const bool changed = plot_->draw(ticked, store_);
    // Set before the return below: with 16 curves drawn, a seventeenth tick changes no curve but
    // must still bring up the note.
    const bool tooMany = ticked.size() > MostCurves;
    note_->setVisible(tooMany);
    if (tooMany)
        note_->setText(Text::tr("已勾选%1条曲线，最多同时画出%2条：先勾选的%2条已画出。")
                           .arg(ticked.size())
                           .arg(MostCurves));
    // Readings of series that are not drawn cost no redraw.
    if (!changed)
        return;
    // The time axis moves first, because fitValues spans the temperatures of the time in view.
    if (follow_->isChecked())
        plot_->keepNewestInView();
    plot_->fitValues();
    // Queued, so that several requests before the next pass of the event loop end in one replot.
    plot_->replot(QCustomPlot::rpQueuedReplot);
}

void TrendWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (updatePending_)
        scheduleUpdate();
}

QColor TrendWindow::curveColour(SeriesKey key) const
{
    return plot_->curveColour(key);
}

void TrendWindow::redrawNow()
{
    // Forced, so it also works while the window is hidden. The replot below is immediate: the plot
    // is up to date on return.
    if (updatePending_)
        updateCurves(true);
    plot_->replot(QCustomPlot::rpImmediateRefresh);
}

} // namespace app
