// SPDX-License-Identifier: GPL-3.0-or-later
#include "trend/trendwindow.h"

#include "kit/buttons.h"
#include "trend/logreader.h"
#include "acquisition/readinglog.h"
#include "acquisition/readings.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QSplitter>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <qcustomplot.h>

#include <algorithm>
#include <cmath>

namespace app {

using acquisition::Series;
using acquisition::SeriesKey;
using acquisition::TrendStore;

namespace {

constexpr int KeyRole = Qt::UserRole;
constexpr int SortRole = Qt::UserRole + 1;
constexpr int ChannelsShown = 10;
constexpr double MsPerSecond = 1000.0;
constexpr double PaddingShare = 0.05;
constexpr double NarrowestDegrees = 1.0;
const QString Absent = QStringLiteral("—");

// The operator's texts, translated in one context; the Chinese is the source text.
struct Text {
    Q_DECLARE_TR_FUNCTIONS(frmTrend)
};

QString Title()
{
    return Text::tr("温度曲线");
}

QString ErrorTitle()
{
    return Text::tr("系统出错提示");
}

// Distinct on white, the first ones the most.
const QList<QColor> Palette = {
    QColor(0x1f, 0x77, 0xb4), QColor(0xd6, 0x27, 0x28), QColor(0x2c, 0xa0, 0x2c),
    QColor(0xff, 0x7f, 0x0e), QColor(0x94, 0x67, 0xbd), QColor(0x8c, 0x56, 0x4b),
    QColor(0xe3, 0x77, 0xc2), QColor(0x17, 0xbe, 0xcf), QColor(0xbc, 0xbd, 0x22),
    QColor(0x7f, 0x7f, 0x7f), QColor(0x00, 0x00, 0x80), QColor(0x80, 0x00, 0x00),
    QColor(0x00, 0x80, 0x80), QColor(0xff, 0x00, 0xff), QColor(0x80, 0x80, 0x00),
    QColor(0x00, 0x00, 0x00),
};

enum class Level : quint64 { Sensor = 1, Channel = 2, Address = 3 };

quint64 itemKey(Level level, SeriesKey k)
{
    const quint64 packed = quint64(k.address) << 24 | quint64(k.channel) << 16 | k.sensor;
    return quint64(level) << 40 | packed;
}

quint32 pack(SeriesKey k)
{
    return quint32(k.address) << 24 | quint32(k.channel) << 16 | k.sensor;
}

SeriesKey unpack(quint32 v)
{
    return {quint8(v >> 24), quint8(v >> 16), quint16(v)};
}

double degrees(qint32 value)
{
    if (value == TrendStore::NoValue || value == TrendStore::Gap)
        return std::nan("");
    return value / 100.0;
}

QString valueShown(qint32 value)
{
    return value == TrendStore::NoValue || value == TrendStore::Gap
               ? Absent
               : acquisition::temperatureText(value);
}

qint32 storedValue(quint16 raw)
{
    return raw == acquisition::AbsentSensor ? TrendStore::NoValue : acquisition::hundredths(raw);
}

QString curveName(SeriesKey k)
{
    return Text::tr("地址%1 通道%2 传感器%3").arg(k.address).arg(k.channel).arg(k.sensor);
}

// Children stay in number order as they come.
void insertSorted(QTreeWidgetItem *parent, QTreeWidget *tree, QTreeWidgetItem *item)
{
    const int order = item->data(0, SortRole).toInt();
    const int count = parent ? parent->childCount() : tree->topLevelItemCount();
    int at = 0;
    while (at < count) {
        QTreeWidgetItem *other = parent ? parent->child(at) : tree->topLevelItem(at);
        if (other->data(0, SortRole).toInt() > order)
            break;
        ++at;
    }
    if (parent)
        parent->insertChild(at, item);
    else
        tree->insertTopLevelItem(at, item);
}

QTreeWidgetItem *newItem(const QString &text, int order, quint32 key, bool leaf)
{
    auto *item = new QTreeWidgetItem(QStringList{text});
    item->setData(0, SortRole, order);
    item->setData(0, KeyRole, key);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable
                   | (leaf ? Qt::ItemFlags() : Qt::ItemFlags(Qt::ItemIsAutoTristate)));
    item->setCheckState(0, Qt::Unchecked);
    return item;
}

} // namespace

TrendWindow::TrendWindow(const kit::FormContext &ctx, acquisition::ReadingsFeed &feed, QWidget *parent)
    : QWidget(parent, Qt::Window), ctx_(ctx)
{
    setObjectName(QStringLiteral("frmTrend"));
    setWindowTitle(Title());
    resize(1100, 720);
    buildControls();
    connect(&feed, &acquisition::ReadingsFeed::readingsTaken, this, &TrendWindow::onTaken);
    connect(&feed, &acquisition::ReadingsFeed::readFailed, this, &TrendWindow::onFailed);
}

TrendWindow::~TrendWindow() = default;

void TrendWindow::buildControls()
{
    series_ = new QTreeWidget;
    series_->setObjectName(QStringLiteral("lstTrendSeries"));
    series_->setHeaderLabel(Text::tr("曲线"));
    connect(series_, &QTreeWidget::itemChanged, this,
            [this](QTreeWidgetItem *item, int) { onItemChanged(item); });
    note_ = new QLabel;
    note_->setObjectName(QStringLiteral("lblTrendNote"));
    note_->setWordWrap(true);
    note_->setStyleSheet(QStringLiteral("color: #b00000"));
    note_->hide();
    auto *left = new QWidget;
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(series_);
    leftLayout->addWidget(note_);

    follow_ = new QCheckBox(Text::tr("跟随"));
    follow_->setObjectName(QStringLiteral("chkTrendFollow"));
    follow_->setChecked(true);
    connect(follow_, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            keepNewestInView();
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

    plot_ = new QCustomPlot;
    plot_->setObjectName(QStringLiteral("pltTrend"));
    plot_->setMinimumSize(400, 250);
    QSharedPointer<QCPAxisTickerDateTime> ticker(new QCPAxisTickerDateTime);
    ticker->setDateTimeFormat(QStringLiteral("HH:mm:ss\nyyyy-MM-dd"));
    ticker->setDateTimeSpec(Qt::LocalTime);
    plot_->xAxis->setTicker(ticker);
    plot_->xAxis->setLabel(Text::tr("时间"));
    plot_->yAxis->setLabel(Text::tr("温度 (°C)"));
    plot_->legend->setVisible(true);
    plot_->legend->setFont(font());
    // Beside the plot, not over the curves: sixteen names would hide the newest data.
    plot_->plotLayout()->addElement(0, 1, plot_->legend);
    plot_->plotLayout()->setColumnStretchFactor(1, 0.001);
    plot_->legend->setMaximumSize(260, QWIDGETSIZE_MAX);
    plot_->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    plot_->axisRect()->setRangeDrag(Qt::Horizontal);
    plot_->axisRect()->setRangeZoom(Qt::Horizontal);
    // A drag redraws at every mouse move: it does so without antialiasing, three times faster.
    plot_->setNoAntialiasingOnDrag(true);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    plot_->xAxis->setRange(now / MsPerSecond - 600, now / MsPerSecond + 30);
    plot_->yAxis->setRange(0, 40);
    // Panning by hand means the operator wants to look back: the newest data let go.
    connect(plot_, &QCustomPlot::mousePress, this, [this](QMouseEvent *event) {
        if (event->button() == Qt::LeftButton)
            follow_->setChecked(false);
    });
    connect(plot_->xAxis, qOverload<const QCPRange &>(&QCPAxis::rangeChanged), this,
            [this](const QCPRange &) { fitValues(); });
    auto *top = new QWidget;
    auto *topLayout = new QVBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->addLayout(buttons);
    topLayout->addWidget(plot_, 1);

    latest_ = new QTableWidget;
    latest_->setObjectName(QStringLiteral("lstTrendLatest"));
    latest_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    latest_->horizontalHeader()->setDefaultSectionSize(56);
    latest_->verticalHeader()->setDefaultSectionSize(22);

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
    rebuildLatest();
}

// ---- data in ----

void TrendWindow::onTaken(const acquisition::TakenReadings &taken)
{
    const qint64 ms = taken.time.toMSecsSinceEpoch();
    const auto &r = taken.readings;
    const int known = int(store_.series().size());
    for (int k = 0; k < r.raw.size(); ++k) {
        const SeriesKey key{r.address, r.channel, quint16(r.sensor(k))};
        const int index = store_.seriesIndex(key);
        store_.add(index, ms, storedValue(r.raw[k]));
        markStale(key);
        if (index < known)
            showLatest(index);
    }
    if (int(store_.series().size()) != known) {
        addSeriesItems();
        rebuildLatest();
        tickFirstChannel();
    }
    scheduleUpdate();
}

void TrendWindow::onFailed(const acquisition::FailedRead &failed)
{
    const qint64 ms = failed.time.toMSecsSinceEpoch();
    for (int k = 0; k < failed.count; ++k) {
        const SeriesKey key{failed.address, failed.channel, quint16(failed.start + k)};
        const int index = store_.find(key);
        if (index < 0)
            continue;
        store_.add(index, ms, TrendStore::Gap);
        markStale(key);
    }
    scheduleUpdate();
}

bool TrendWindow::openFiles(QStringList paths)
{
    // Day files in name order are in time order; the store sorts whatever else comes.
    std::sort(paths.begin(), paths.end());
    const QList<SeriesKey> wasTicked = ticked_;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    filling_ = true;
    for (const Curve &curve : std::as_const(curves_))
        plot_->removeGraph(curve.graph);
    curves_.clear();
    ticked_.clear();
    items_.clear();
    series_->clear();
    store_.clear();
    filling_ = false;

    QStringList refused;
    QStringList shown;
    for (const QString &path : std::as_const(paths)) {
        const auto result = acquisition::readReadingLog(path, store_);
        if (result.ok)
            shown << QFileInfo(path).fileName();
        else
            refused << result.error;
    }
    store_.sortSeries();
    addSeriesItems();
    rebuildLatest();
    QList<SeriesKey> again;
    for (const SeriesKey &key : wasTicked) {
        if (store_.find(key) >= 0)
            again << key;
    }
    autoTicked_ = false;
    if (again.isEmpty())
        tickFirstChannel();
    else
        tick(again);
    updateCurves(true);
    showWholeTime();
    setWindowTitle(shown.isEmpty() ? Title()
                                   : QStringLiteral("%1 - %2").arg(Title(), shown.join(Text::tr("，"))));
    QApplication::restoreOverrideCursor();
    if (!refused.isEmpty())
        ctx_.prompt->show(ErrorTitle(), refused.join(QLatin1Char('\n')), kit::PromptIcon::Exclamation);
    return refused.isEmpty();
}

void TrendWindow::chooseFiles()
{
    kit::CommonDialog &dialog = *ctx_.dialog;
    dialog.DialogTitle = Text::tr("打开记录");
    dialog.Filter = Text::tr("温度数据记录 (*.csv)|*.csv|所有文件（*）|*.*");
    dialog.Flags = kit::CommonDialog::FileMustExist | kit::CommonDialog::HideReadOnly
                   | kit::CommonDialog::AllowMultiselect;
    dialog.InitDir = ctx_.files.logFolder();
    dialog.FileName.clear();
    dialog.FileNames.clear();
    if (!dialog.ShowOpen())
        return;
    openFiles(dialog.FileNames.isEmpty() ? QStringList{dialog.FileName} : dialog.FileNames);
}

void TrendWindow::chooseExport()
{
    kit::CommonDialog &dialog = *ctx_.dialog;
    dialog.DialogTitle = Text::tr("导出图片");
    dialog.Filter = Text::tr("PNG 图片 (*.png)|*.png");
    dialog.Flags = kit::CommonDialog::OverwritePrompt | kit::CommonDialog::HideReadOnly;
    dialog.InitDir = ctx_.files.logFolder();
    dialog.FileName = Text::tr("温度曲线.png");
    dialog.FileNames.clear();
    if (!dialog.ShowSave())
        return;
    QString path = dialog.FileName;
    if (!path.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive))
        path += QStringLiteral(".png");
    if (!exportPng(path))
        ctx_.prompt->show(ErrorTitle(), Text::tr("图片无法保存：%1").arg(QDir::toNativeSeparators(path)),
                          kit::PromptIcon::Critical);
}

bool TrendWindow::exportPng(const QString &path)
{
    if (updatePending_)
        updateCurves(true);
    // A window never shown has no size of its own yet; the picture gets a usable one.
    const int width = std::max(plot_->width(), 800);
    const int height = std::max(plot_->height(), 450);
    return plot_->savePng(path, width, height);
}

// ---- the tree ----

void TrendWindow::addSeriesItems()
{
    filling_ = true;
    for (const Series &s : store_.series()) {
        const SeriesKey k = s.key;
        if (items_.contains(itemKey(Level::Sensor, k)))
            continue;
        const SeriesKey channelKey{k.address, k.channel, 0};
        const SeriesKey addressKey{k.address, 0, 0};
        QTreeWidgetItem *address = items_.value(itemKey(Level::Address, addressKey));
        if (!address) {
            address = newItem(Text::tr("地址 %1").arg(k.address), k.address, pack(addressKey), false);
            insertSorted(nullptr, series_, address);
            items_.insert(itemKey(Level::Address, addressKey), address);
            address->setExpanded(true);
        }
        QTreeWidgetItem *channel = items_.value(itemKey(Level::Channel, channelKey));
        if (!channel) {
            channel = newItem(Text::tr("通道 %1").arg(k.channel), k.channel, pack(channelKey), false);
            insertSorted(address, series_, channel);
            items_.insert(itemKey(Level::Channel, channelKey), channel);
        }
        auto *sensor = newItem(Text::tr("传感器 %1").arg(k.sensor), k.sensor, pack(k), true);
        insertSorted(channel, series_, sensor);
        items_.insert(itemKey(Level::Sensor, k), sensor);
        // A channel whose sensors are ticked shows its new sensor unticked, not half of a tick.
        if (channel->checkState(0) == Qt::Checked)
            channel->setCheckState(0, Qt::PartiallyChecked);
    }
    filling_ = false;
}

QTreeWidgetItem *TrendWindow::seriesItem(SeriesKey key)
{
    return items_.value(itemKey(Level::Sensor, key));
}

void TrendWindow::tick(const QList<SeriesKey> &keys, bool ticked)
{
    for (const SeriesKey &key : keys) {
        if (QTreeWidgetItem *item = seriesItem(key))
            item->setCheckState(0, ticked ? Qt::Checked : Qt::Unchecked);
    }
}

void TrendWindow::onItemChanged(QTreeWidgetItem *item)
{
    if (filling_ || item->childCount() > 0 || !item->parent() || !item->parent()->parent())
        return;
    const SeriesKey key = unpack(item->data(0, KeyRole).toUInt());
    const bool on = item->checkState(0) == Qt::Checked;
    const bool listed = ticked_.contains(key);
    if (on && !listed)
        ticked_.append(key);
    else if (!on && listed)
        ticked_.removeAll(key);
    else
        return;
    scheduleUpdate();
}

// The first readings to come, or a file just opened, show their first channel without a click.
void TrendWindow::tickFirstChannel()
{
    if (autoTicked_ || !ticked_.isEmpty() || series_->topLevelItemCount() == 0)
        return;
    autoTicked_ = true;
    QTreeWidgetItem *channel = series_->topLevelItem(0)->child(0);
    if (!channel)
        return;
    QList<SeriesKey> keys;
    for (int i = 0; i < channel->childCount() && keys.size() < MostCurves; ++i)
        keys << unpack(channel->child(i)->data(0, KeyRole).toUInt());
    tick(keys);
}

// ---- the curves ----

void TrendWindow::scheduleUpdate()
{
    if (updatePending_)
        return;
    updatePending_ = true;
    QTimer::singleShot(0, this, [this] {
        if (updatePending_)
            updateCurves();
    });
}

void TrendWindow::markStale(SeriesKey key)
{
    for (Curve &curve : curves_) {
        if (curve.key == key)
            curve.stale = true;
    }
}

// A hidden window keeps its readings but draws nothing until it is shown again.
void TrendWindow::updateCurves(bool force)
{
    if (!force && !isVisible()) {
        updatePending_ = true;
        return;
    }
    updatePending_ = false;
    bool changed = false;
    const QList<SeriesKey> drawn = ticked_.mid(0, MostCurves);
    for (int i = int(curves_.size()) - 1; i >= 0; --i) {
        if (!drawn.contains(curves_[i].key)) {
            plot_->removeGraph(curves_[i].graph);
            curves_.removeAt(i);
            changed = true;
        }
    }
    for (const SeriesKey &key : drawn) {
        const bool present = std::any_of(curves_.cbegin(), curves_.cend(),
                                         [&key](const Curve &c) { return c.key == key; });
        if (present)
            continue;
        QList<bool> used(Palette.size(), false);
        for (const Curve &c : std::as_const(curves_))
            used[c.colour] = true;
        Curve curve{key, plot_->addGraph(), int(used.indexOf(false))};
        curve.graph->setName(curveName(key));
        curve.graph->setPen(QPen(Palette[curve.colour], 2));
        curves_.append(curve);
    }
    for (Curve &curve : curves_) {
        if (curve.stale) {
            fillGraph(curve);
            changed = true;
        }
    }
    const bool tooMany = ticked_.size() > MostCurves;
    note_->setVisible(tooMany);
    if (tooMany)
        note_->setText(Text::tr("已勾选%1条曲线，最多同时画出%2条：先勾选的%2条已画出。")
                           .arg(ticked_.size())
                           .arg(MostCurves));
    // Readings of series that are not drawn cost no redraw.
    if (!changed)
        return;
    if (follow_->isChecked())
        keepNewestInView();
    fitValues();
    plot_->replot(QCustomPlot::rpQueuedReplot);
}

void TrendWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (updatePending_)
        scheduleUpdate();
}

// Absent sensors and failed reads are NaN, which the plot leaves as a gap; so is a stretch
// of time where reads are missing from a log. Readings that came after the last fill are
// appended, so a long live run does not rebuild its curves at every reply.
void TrendWindow::fillGraph(Curve &curve)
{
    curve.stale = false;
    const int index = store_.find(curve.key);
    if (index < 0) {
        curve.graph->data()->clear();
        curve.filled = 0;
        return;
    }
    if (!store_.at(index).sorted) {
        store_.sortSeries();
        curve.filled = 0;
    }
    const Series &s = store_.at(index);
    if (curve.filled > 0 && curve.filled <= s.timesMs.size()) {
        appendToGraph(curve, s);
        return;
    }
    curve.typicalMs = acquisition::typicalStepMs(s);
    QVector<QCPGraphData> points;
    points.reserve(qsizetype(s.timesMs.size() + s.timesMs.size() / 64 + 1));
    const double nan = std::nan("");
    for (std::size_t i = 0; i < s.timesMs.size(); ++i) {
        if (i > 0 && acquisition::missedReads(s.timesMs[i] - s.timesMs[i - 1], curve.typicalMs))
            points.append({(s.timesMs[i] + s.timesMs[i - 1]) / 2 / MsPerSecond, nan});
        points.append({s.timesMs[i] / MsPerSecond, degrees(s.values[i])});
    }
    curve.graph->data()->set(points, true);
    curve.filled = s.timesMs.size();
}

void TrendWindow::appendToGraph(Curve &curve, const Series &s)
{
    // The usual step is known once a few readings are in; until then it is taken afresh.
    constexpr std::size_t Settled = 8;
    if (curve.filled < Settled)
        curve.typicalMs = acquisition::typicalStepMs(s);
    for (std::size_t i = curve.filled; i < s.timesMs.size(); ++i) {
        if (i > 0 && acquisition::missedReads(s.timesMs[i] - s.timesMs[i - 1], curve.typicalMs))
            curve.graph->addData((s.timesMs[i] + s.timesMs[i - 1]) / 2 / MsPerSecond, std::nan(""));
        curve.graph->addData(s.timesMs[i] / MsPerSecond, degrees(s.values[i]));
    }
    curve.filled = s.timesMs.size();
}

void TrendWindow::keepNewestInView()
{
    double newest = -1;
    for (const Curve &curve : std::as_const(curves_)) {
        if (!curve.graph->data()->isEmpty())
            newest = std::max(newest, (curve.graph->data()->constEnd() - 1)->key);
    }
    if (newest < 0)
        return;
    const double width = plot_->xAxis->range().size();
    plot_->xAxis->setRange(newest - width * (1 - PaddingShare), newest + width * PaddingShare);
    plot_->replot(QCustomPlot::rpQueuedReplot);
}

void TrendWindow::showWholeTime()
{
    bool found = false;
    QCPRange all;
    for (const Curve &curve : std::as_const(curves_)) {
        bool any = false;
        const QCPRange range = curve.graph->getKeyRange(any);
        if (!any)
            continue;
        all = found ? QCPRange(std::min(all.lower, range.lower), std::max(all.upper, range.upper)) : range;
        found = true;
    }
    if (!found)
        return;
    const double pad = std::max(all.size() * PaddingShare / 2, 1.0);
    plot_->xAxis->setRange(all.lower - pad, all.upper + pad);
    plot_->replot(QCustomPlot::rpQueuedReplot);
}

// The temperature axis spans what the drawn curves show in the time in view.
void TrendWindow::fitValues()
{
    bool found = false;
    QCPRange all;
    const QCPRange keys = plot_->xAxis->range();
    for (const Curve &curve : std::as_const(curves_)) {
        bool any = false;
        const QCPRange range = curve.graph->getValueRange(any, QCP::sdBoth, keys);
        if (!any)
            continue;
        all = found ? QCPRange(std::min(all.lower, range.lower), std::max(all.upper, range.upper)) : range;
        found = true;
    }
    if (!found)
        return;
    const double pad = std::max(all.size() * PaddingShare, NarrowestDegrees / 2);
    plot_->yAxis->setRange(all.lower - pad, all.upper + pad);
}

QColor TrendWindow::curveColour(SeriesKey key) const
{
    for (const Curve &curve : curves_) {
        if (curve.key == key)
            return Palette[curve.colour];
    }
    return {};
}

void TrendWindow::redrawNow()
{
    if (updatePending_)
        updateCurves(true);
    plot_->replot(QCustomPlot::rpImmediateRefresh);
}

// ---- the newest values ----

// Channels 1 to 10 of every address read, and any other channel a read named; the sensors of
// every series as columns.
void TrendWindow::rebuildLatest()
{
    latestAddresses_.clear();
    latestSensors_.clear();
    QList<quint32> rows;
    for (const Series &s : store_.series()) {
        if (!latestAddresses_.contains(s.key.address))
            latestAddresses_.append(s.key.address);
        if (!latestSensors_.contains(s.key.sensor))
            latestSensors_.append(s.key.sensor);
        if (s.key.channel < 1 || s.key.channel > ChannelsShown)
            rows.append(quint32(s.key.address) << 8 | s.key.channel);
    }
    std::sort(latestAddresses_.begin(), latestAddresses_.end());
    std::sort(latestSensors_.begin(), latestSensors_.end());
    const QList<quint8> addresses = latestAddresses_.isEmpty() ? QList<quint8>{0} : latestAddresses_;
    for (quint8 a : addresses) {
        for (int c = 1; c <= ChannelsShown; ++c)
            rows.append(quint32(a) << 8 | quint32(c));
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());

    latest_->clear();
    latest_->setRowCount(int(rows.size()));
    latest_->setColumnCount(int(latestSensors_.size()));
    QStringList rowLabels;
    for (quint32 row : std::as_const(rows)) {
        const int channel = int(row & 0xFF);
        rowLabels << (latestAddresses_.size() > 1
                          ? Text::tr("地址%1 通道%2").arg(row >> 8).arg(channel)
                          : Text::tr("通道%1").arg(channel));
    }
    latest_->setVerticalHeaderLabels(rowLabels);
    QStringList columnLabels;
    for (quint16 sensor : std::as_const(latestSensors_))
        columnLabels << QStringLiteral("%1#").arg(sensor);
    latest_->setHorizontalHeaderLabels(columnLabels);
    latestRows_ = rows;
    for (int r = 0; r < latest_->rowCount(); ++r) {
        for (int c = 0; c < latest_->columnCount(); ++c) {
            auto *cell = new QTableWidgetItem(Absent);
            cell->setTextAlignment(Qt::AlignCenter);
            latest_->setItem(r, c, cell);
        }
    }
    for (int i = 0; i < int(store_.series().size()); ++i)
        showLatest(i);
}

void TrendWindow::showLatest(int index)
{
    const Series &s = store_.at(index);
    const int newest = acquisition::newestReading(s);
    if (newest < 0)
        return;
    const int row = int(latestRows_.indexOf(quint32(s.key.address) << 8 | s.key.channel));
    const int column = int(latestSensors_.indexOf(s.key.sensor));
    if (row < 0 || column < 0)
        return;
    QTableWidgetItem *cell = latest_->item(row, column);
    cell->setText(valueShown(s.values[std::size_t(newest)]));
    cell->setToolTip(QDateTime::fromMSecsSinceEpoch(s.timesMs[std::size_t(newest)])
                         .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
}

} // namespace app
