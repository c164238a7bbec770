// SPDX-License-Identifier: GPL-3.0-or-later
#include "trend/trendplot.h"

#include "trend/trendparts.h"

#include <algorithm>
#include <cmath>

namespace app {

using acquisition::Series;
using acquisition::SeriesKey;
using acquisition::TrendStore;
using trendparts::Text;

namespace {

// Draws a chosen set of series as curves over time and keeps the temperature axis fitted to the
// stretch in view. markStale() flags a curve whose series has changed, and the next draw() refills
// or extends the flagged ones from the store, then reports whether the picture changed; replotting
// is left to its caller. Each curve remembers how many readings it has drawn, which decides
// between appending and rebuilding. Changes of the time range, by mouse or by code, lead to
// fitValues() through the axis signal.
constexpr double MsPerSecond = 1000.0;
constexpr double PaddingShare = 0.05;
constexpr double NarrowestDegrees = 1.0;
// Up to this many readings a curve marks each one: a lone reading between gaps is no line.
constexpr std::size_t FewReadings = 50;

// Distinct on white, the first ones the most.
const QList<QColor> Palette = {
    QColor(0x1f, 0x77, 0xb4), QColor(0xd6, 0x27, 0x28), QColor(0x2c, 0xa0, 0x2c),
    QColor(0xff, 0x7f, 0x0e), QColor(0x94, 0x67, 0xbd), QColor(0x8c, 0x56, 0x4b),
    QColor(0xe3, 0x77, 0xc2), QColor(0x17, 0xbe, 0xcf), QColor(0xbc, 0xbd, 0x22),
    QColor(0x7f, 0x7f, 0x7f), QColor(0x00, 0x00, 0x80), QColor(0x80, 0x00, 0x00),
    QColor(0x00, 0x80, 0x80), QColor(0xff, 0x00, 0xff), QColor(0x80, 0x80, 0x00),
    QColor(0x00, 0x00, 0x00),
};

double degrees(qint32 value)
{
    // NaN breaks the line here; dividing either marker by 100 would draw it as a temperature. A
    // reading of 2537 becomes 25.37.
    if (value == TrendStore::NoValue || value == TrendStore::Gap)
        return std::nan("");
    return value / 100.0;
}

QString curveName(SeriesKey k)
{
    return Text::tr("地址%1 通道%2 传感器%3").arg(k.address).arg(k.channel).arg(k.sensor);
}

// The span of what the curves hold, each measured by range(graph, found).
template <class Measure>
bool spanOf(const QList<QCPGraph *> &graphs, Measure range, QCPRange &all)
{
    bool found = false;
    for (QCPGraph *graph : graphs) {
        bool any = false;
        const QCPRange r = range(graph, any);
        if (!any)
            continue;
        // The first range found replaces all instead of widening it, or the 0 to 0 of a fresh
        // QCPRange would pull zero into the span. Ranges 12 to 18 and 15 to 25 give 12 to 25.
        all = found ? QCPRange(std::min(all.lower, r.lower), std::max(all.upper, r.upper)) : r;
        found = true;
    }
    return found;
}

} // namespace

TrendPlot::TrendPlot(QWidget *parent) : QCustomPlot(parent)
{
    setObjectName(QStringLiteral("pltTrend"));
    setMinimumSize(400, 250);
    QSharedPointer<QCPAxisTickerDateTime> ticker(new QCPAxisTickerDateTime);
    ticker->setDateTimeFormat(QStringLiteral("HH:mm:ss\nyyyy-MM-dd"));
    ticker->setDateTimeSpec(Qt::LocalTime);
    xAxis->setTicker(ticker);
    xAxis->setLabel(Text::tr("时间"));
    yAxis->setLabel(Text::tr("温度 (°C)"));
    legend->setVisible(true);
    legend->setFont(font());
    // Beside the plot, not over the curves: sixteen names would hide the newest data.
    plotLayout()->addElement(0, 1, legend);
    // A tiny stretch factor leaves nearly all spare width to the curves.
    plotLayout()->setColumnStretchFactor(1, 0.001);
    legend->setMaximumSize(260, QWIDGETSIZE_MAX);
    setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    // Only time is moved by mouse, because fitValues() sets the temperature range itself.
    axisRect()->setRangeDrag(Qt::Horizontal);
    axisRect()->setRangeZoom(Qt::Horizontal);
    // A drag redraws at every mouse move: it does so without antialiasing, three times faster.
    setNoAntialiasingOnDrag(true);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // The date axis counts in seconds, not milliseconds: ten minutes back and half a minute ahead.
    xAxis->setRange(now / MsPerSecond - 600, now / MsPerSecond + 30);
    yAxis->setRange(0, 40);
    connect(this, &QCustomPlot::mousePress, this, [this](QMouseEvent *event) {
        if (event->button() == Qt::LeftButton)
            emit letGo();
    });
    // fitValues() sets only the y axis, so it does not trigger this signal again.
    connect(xAxis, qOverload<const QCPRange &>(&QCPAxis::rangeChanged), this,
            [this](const QCPRange &) { fitValues(); });
}

void TrendPlot::removeCurves()
{
    // The plot owns its graphs and removeGraph() deletes them, so the pointers in curves_ are dead
    // until the list is cleared.
    for (const Curve &curve : std::as_const(curves_))
        removeGraph(curve.graph);
    curves_.clear();
}

void TrendPlot::addCurve(SeriesKey key)
{
    QList<bool> used(Palette.size(), false);
    for (const Curve &c : std::as_const(curves_))
        used[c.colour] = true;
    // Takes the first free colour: with 0 and 2 in use the new curve gets 1, and the others keep
    // theirs. A free one must exist, as indexOf() would otherwise give -1; draw() limits the keys
    // to MostCurves beforehand.
    Curve curve{key, addGraph(), int(used.indexOf(false))};
    curve.graph->setName(curveName(key));
    curve.graph->setPen(QPen(Palette[curve.colour], 2));
    curves_.append(curve);
}

bool TrendPlot::draw(const QList<SeriesKey> &keys, TrendStore &store)
{
    bool changed = false;
    const QList<SeriesKey> drawn = keys.mid(0, MostCurves);
    // Runs backwards so that removing an entry does not shift those still to be checked. Removal
    // before adding also frees colours for the new curves.
    for (int i = int(curves_.size()) - 1; i >= 0; --i) {
        if (!drawn.contains(curves_[i].key)) {
            removeGraph(curves_[i].graph);
            curves_.removeAt(i);
            changed = true;
        }
    }
    for (const SeriesKey &key : drawn) {
        if (std::none_of(curves_.cbegin(), curves_.cend(), [&key](const Curve &c) { return c.key == key; }))
            addCurve(key);
    }
    for (Curve &curve : curves_) {
        if (curve.stale) {
            fillGraph(curve, store);
            changed = true;
        }
    }
    return changed;
}

void TrendPlot::markStale(SeriesKey key)
{
    for (Curve &curve : curves_) {
        if (curve.key == key)
            curve.stale = true;
    }
}

// Absent sensors and failed reads are NaN, which the plot leaves as a gap; so is a stretch
// of time where reads are missing from a log. Readings that came after the last fill are
// appended, so a long live run does not rebuild its curves at every reply.
void TrendPlot::fillGraph(Curve &curve, TrendStore &store)
{
    curve.stale = false;
    const int index = store.find(curve.key);
    if (index < 0) {
        curve.graph->data()->clear();
        curve.filled = 0;
        return;
    }
    if (!store.at(index).sorted) {
        store.sortSeries();
        // Sorting may place readings among those already drawn, so appending would miss them; zero
        // forces a full rebuild.
        curve.filled = 0;
    }
    const Series &s = store.at(index);
    // A count above the series' size means the series has shrunk since the last fill, and it is
    // rebuilt too.
    if (curve.filled > 0 && curve.filled <= s.timesMs.size()) {
        appendToGraph(curve, s);
        return;
    }
    curve.typicalMs = acquisition::typicalStepMs(s);
    QVector<QCPGraphData> points;
    points.reserve(qsizetype(s.timesMs.size() + s.timesMs.size() / 64 + 1));
    const double nan = std::nan("");
    for (std::size_t i = 0; i < s.timesMs.size(); ++i) {
        // The NaN point sits midway in the gap: between readings at 1000 and 9000 ms it lies at 5
        // s.
        if (i > 0 && acquisition::missedReads(s.timesMs[i] - s.timesMs[i - 1], curve.typicalMs))
            points.append({(s.timesMs[i] + s.timesMs[i - 1]) / 2 / MsPerSecond, nan});
        points.append({s.timesMs[i] / MsPerSecond, degrees(s.values[i])});
    }
    // The flag tells the graph that the points are already in time order, which the sort above
    // ensures.
    curve.graph->data()->set(points, true);
    curve.filled = s.timesMs.size();
    markFew(curve, curve.filled);
}

void TrendPlot::appendToGraph(Curve &curve, const Series &s)
{
    // The usual step is known once a few readings are in; until then it is taken afresh.
    constexpr std::size_t Settled = 8;
    if (curve.filled < Settled)
        curve.typicalMs = acquisition::typicalStepMs(s);
    // Starts at the first reading not yet drawn and compares it with the last drawn one, so a gap
    // between two fills is found as well.
    for (std::size_t i = curve.filled; i < s.timesMs.size(); ++i) {
        if (i > 0 && acquisition::missedReads(s.timesMs[i] - s.timesMs[i - 1], curve.typicalMs))
            curve.graph->addData((s.timesMs[i] + s.timesMs[i - 1]) / 2 / MsPerSecond, std::nan(""));
        curve.graph->addData(s.timesMs[i] / MsPerSecond, degrees(s.values[i]));
    }
    curve.filled = s.timesMs.size();
    markFew(curve, curve.filled);
}

void TrendPlot::markFew(Curve &curve, std::size_t readings)
{
    const bool few = readings <= FewReadings;
    // Nothing to do when the discs already match the count. The style changes as a curve passes
    // from 50 readings to 51.
    if (few == (curve.graph->scatterStyle().shape() != QCPScatterStyle::ssNone))
        return;
    curve.graph->setScatterStyle(few ? QCPScatterStyle(QCPScatterStyle::ssDisc, 6) : QCPScatterStyle());
}

void TrendPlot::keepNewestInView()
{
    // Stays negative when no curve holds a point, and the view is then left alone.
    double newest = -1;
    for (const Curve &curve : std::as_const(curves_)) {
        if (!curve.graph->data()->isEmpty())
            newest = std::max(newest, (curve.graph->data()->constEnd() - 1)->key);
    }
    if (newest < 0)
        return;
    const double width = xAxis->range().size();
    // Keeps the width and puts the newest point at 95 percent of it: with a width of 600 s and the
    // newest at 1000, the view is 430 to 1030.
    xAxis->setRange(newest - width * (1 - PaddingShare), newest + width * PaddingShare);
    replot(QCustomPlot::rpQueuedReplot);
}

void TrendPlot::showWholeTime()
{
    QList<QCPGraph *> graphs;
    for (const Curve &curve : std::as_const(curves_))
        graphs << curve.graph;
    QCPRange all;
    if (!spanOf(graphs, [](QCPGraph *g, bool &any) { return g->getKeyRange(any); }, all))
        return;
    // An hour of data gets 90 s on each side; a single reading has no width and gets 1 s, so the
    // range is not empty.
    const double pad = std::max(all.size() * PaddingShare / 2, 1.0);
    xAxis->setRange(all.lower - pad, all.upper + pad);
    replot(QCustomPlot::rpQueuedReplot);
}

// The temperature axis spans what the drawn curves show in the time in view.
void TrendPlot::fitValues()
{
    QList<QCPGraph *> graphs;
    for (const Curve &curve : std::as_const(curves_))
        graphs << curve.graph;
    const QCPRange keys = xAxis->range();
    QCPRange all;
    // With no value in view the old temperature range stays.
    if (!spanOf(graphs, [&keys](QCPGraph *g, bool &any) { return g->getValueRange(any, QCP::sdBoth, keys); }, all))
        return;
    // Readings all at 20 degrees give 19.5 to 20.5, and 10 to 30 gives 9 to 31.
    const double pad = std::max(all.size() * PaddingShare, NarrowestDegrees / 2);
    yAxis->setRange(all.lower - pad, all.upper + pad);
}

QColor TrendPlot::curveColour(SeriesKey key) const
{
    for (const Curve &curve : curves_) {
        if (curve.key == key)
            return Palette[curve.colour];
    }
    // An invalid colour tells the caller that the series is not drawn.
    return {};
}

} // namespace app
