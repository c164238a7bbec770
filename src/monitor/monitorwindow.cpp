// SPDX-License-Identifier: GPL-3.0-or-later
#include "monitor/monitorwindow.h"

#include "monitor/framemeaning.h"
#include "monitor/monitorplace.h"
#include "monitor/monitorsave.h"
#include "monitor/statslabel.h"
#include "monitor/trafficdelegate.h"
#include "monitor/trafficview.h"
#include "kit/filedialog.h"
#include "files/savefile.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QShowEvent>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

namespace app {

namespace {

// The operator's texts, translated in one context; the Chinese is the source text.
struct Text {
    Q_DECLARE_TR_FUNCTIONS(frmMonitor)
};

// The widest verdict: a short reply of the longest request.
QString verdictSample()
{
    rtu::ExchangeRecord record;
    record.verdict = rtu::ReplyVerdict::Short;
    record.reply = QByteArray(100, '\0');
    record.awaited = 133;
    return verdictText(record);
}

constexpr int DefaultHeight = 520;
// The least time between two updates of the statistics line that batches of rows cause; the
// buttons and showEvent call showStats directly and do not wait for it.
constexpr int StatsIntervalMs = 1000;

// Microseconds in, milliseconds with one decimal out: 12345 gives 12.3.
QString ms(qint64 us)
{
    return QString::number(double(us) / 1000.0, 'f', 1);
}

// The window's title bar must lie on a screen, or the operator could not take hold of it.
bool reachable(const QRect &place)
{
    // A strip 30 pixels high along the top of the place stands for the title bar; any overlap with
    // a screen's available area is enough.
    const QRect titleBar(place.topLeft(), QSize(place.width(), 30));
    const QList<QScreen *> screens = QGuiApplication::screens();
    return std::any_of(screens.begin(), screens.end(), [&](const QScreen *screen) {
        return screen->availableGeometry().intersects(titleBar);
    });
}

QPushButton *button(QWidget *parent, const char *name, const QString &caption)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    return b;
}

} // namespace

// The order matters: the table must exist before its columns are measured, and restorePlace needs
// those widths for the default size. Nothing is connected to the road here; that waits for
// showEvent.
MonitorWindow::MonitorWindow(rtu::Road &road, const QString &placeFile, std::function<QString()> saveFolder,
                             kit::Prompt &prompt, kit::CommonDialog *dialog, QWidget *parent)
    : QWidget(parent, Qt::Window), road_(road), placeFile_(placeFile), saveFolder_(std::move(saveFolder)),
      prompt_(prompt), dialog_(dialog)
{
    setObjectName(QStringLiteral("frmMonitor"));
    setWindowTitle(Text::tr("通信监视"));
    if (!dialog_)
        dialog_ = new kit::FileDialog(this);
    buildControls();
    setColumnWidths();
    statsTimer_.setSingleShot(true);
    connect(&statsTimer_, &QTimer::timeout, this, &MonitorWindow::showStats);
    connect(&model_, &TrafficModel::updated, this, &MonitorWindow::statsChanged);
    restorePlace();
    showStats();
}

MonitorWindow::~MonitorWindow()
{
    // This body runs before the members are destroyed, so the connections are cut while model_ is
    // still whole.
    watch(false);
}

void MonitorWindow::buildControls()
{
    auto *layout = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    pause_ = button(this, "cmdMonitorPause", Text::tr("暂停"));
    auto *clear = button(this, "cmdMonitorClear", Text::tr("清空"));
    auto *save = button(this, "cmdMonitorSave", Text::tr("保存…"));
    errorsOnly_ = new QCheckBox(Text::tr("只显示错误"), this);
    errorsOnly_->setObjectName(QStringLiteral("chkMonitorErrorsOnly"));
    for (QWidget *w : std::initializer_list<QWidget *>{pause_, clear, save, errorsOnly_})
        bar->addWidget(w);
    bar->addStretch(1);
    layout->addLayout(bar);

    table_ = new TrafficView(this);
    table_->setObjectName(QStringLiteral("lstTraffic"));
    table_->setModel(&model_);
    table_->setItemDelegate(new TrafficDelegate(table_));
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setWordWrap(false);
    table_->setTextElideMode(Qt::ElideRight);
    table_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Every row is one line high and no column measures its contents: with 10,000 rows a
    // repaint costs the rows in sight, not the rows held.
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 6);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    table_->horizontalHeader()->setStretchLastSection(true);
    // The table's key events pass through eventFilter first, where copying is taken over.
    table_->installEventFilter(this);
    layout->addWidget(table_, 1);

    stats_ = new StatsLabel(this);
    stats_->setTextFormat(Qt::PlainText);
    stats_->setObjectName(QStringLiteral("lblMonitorStats"));
    layout->addWidget(stats_);

    connect(pause_, &QPushButton::clicked, this, &MonitorWindow::pauseClicked);
    connect(clear, &QPushButton::clicked, this, &MonitorWindow::clearClicked);
    connect(save, &QPushButton::clicked, this, &MonitorWindow::saveClicked);
    // Changing the filter resets the model, so the old scroll position means nothing; the view
    // goes to the newest row and follows again.
    connect(errorsOnly_, &QCheckBox::toggled, this, [this](bool on) {
        model_.setErrorsOnly(on);
        following_ = true;
        table_->scrollToBottom();
    });
    QScrollBar *scroll = table_->verticalScrollBar();
    // Scrolling up stops the following, and coming back to the bottom resumes it.
    connect(scroll, &QScrollBar::valueChanged, this, [this, scroll](int value) {
        following_ = value >= scroll->maximum();
    });
    // New rows raise the maximum but leave the value alone, so valueChanged stays quiet,
    // following_ keeps its state, and followNewest takes the view down.
    connect(scroll, &QScrollBar::rangeChanged, this, &MonitorWindow::followNewest);
}

void MonitorWindow::setColumnWidths()
{
    // Set once from sample texts: measuring the rows held would cost more the more they are.
    const QFontMetrics cells = table_->fontMetrics();
    const QFontMetrics header = table_->horizontalHeader()->fontMetrics();
    // The widest of the caption, in the header's font, and the samples, in the cells' font, plus
    // 16 pixels, of which the delegate's margins take 8. A caption of 40 and a sample of 90 give
    // 106.
    const auto width = [&](int column, const QStringList &samples) {
        int widest = header.horizontalAdvance(model_.headerData(column, Qt::Horizontal).toString());
        for (const QString &sample : samples)
            widest = std::max(widest, cells.horizontalAdvance(sample));
        table_->setColumnWidth(column, widest + 16);
    };
    using C = TrafficModel::Column;
    width(C::Time, {QStringLiteral("00:00:00.000")});
    width(C::Interval, {QStringLiteral("00000.0")});
    width(C::Direction, {Text::tr("发送"), Text::tr("接收"), Text::tr("事件")});
    width(C::Port, {QStringLiteral("COM25 /dev/ttyUSB0")});
    width(C::Meaning, {QStringLiteral("读寄存器应答 地址 1 通道 10 数量 16: 25.01 25.01 25.01")});
    width(C::Length, {QStringLiteral("000")});
    width(C::Data, {QStringLiteral("01 04 20 09 C5 09 C5 09 C5 09 C5 09 C5 09 C5")});
    width(C::Verdict, {verdictSample()});
}

// Wide enough for every column without a horizontal scroll bar.
int MonitorWindow::fittingWidth() const
{
    int width = 0;
    for (int column = 0; column < TrafficModel::ColumnCount; ++column)
        width += table_->columnWidth(column);
    const int frame = 2 * table_->frameWidth();
    // The vertical scroll bar is counted even while there are too few rows to need it, so its
    // later appearance covers no column.
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    const QMargins margins = layout()->contentsMargins();
    return width + frame + bar + margins.left() + margins.right() + 2;
}

void MonitorWindow::restorePlace()
{
    QString refused;
    const auto place = readWindowPlace(placeFile_, &refused);
    // Kept so that hideEvent can skip the write when the window ends up where the file already has
    // it. Without a stored place written_ stays a null rectangle, which differs from the place of
    // a real window.
    if (place)
        written_ = *place;
    if (!refused.isEmpty())
        prompt_.show(Text::tr("系统提示"), Text::tr("%1，未读取；监视窗口按默认位置打开").arg(refused),
                     kit::PromptIcon::Warning);
    const QWidget *owner = parentWidget();
    const QScreen *home = owner ? owner->screen() : QGuiApplication::primaryScreen();
    // screenAt gives null when the stored corner lies on no screen, for instance after a display
    // was unplugged; the size is then bounded by the home screen.
    const QScreen *screen = place ? QGuiApplication::screenAt(place->topLeft()) : nullptr;
    // No larger than the room of its screen: a larger size is a damaged file, and would take
    // seconds and gigabytes to draw.
    QSize wanted = place ? place->size() : QSize(fittingWidth(), DefaultHeight);
    if (screen || home)
        wanted = wanted.boundedTo((screen ? screen : home)->availableGeometry().size());
    // Resized before the test below, which uses size(): a stored width of 5000 on a screen with
    // 1920 available is tested at its bounded width, not at 5000.
    resize(wanted);
    if (place && reachable(QRect(place->topLeft(), size()))) {
        move(place->topLeft());
        return;
    }
    screen = home;
    const QPoint centre = owner ? owner->geometry().center()
                                : (screen ? screen->availableGeometry().center() : QPoint());
    // move takes the top left corner, so the window's own middle is subtracted. A window of 800 by
    // 520 has its middle at (399, 259); around (960, 540) its corner goes to (561, 281).
    move(centre - rect().center());
}

void MonitorWindow::openOrRaise()
{
    // Only the minimised bit is cleared, so a window that was maximised before comes back
    // maximised.
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

// Rebuilds the connections so that the new watcher takes part at once if the window is watching.
// The state is read first because watch(false) empties the list that holds it. Null means no link
// rows. The pointer is kept for later calls of watch, so it must be replaced or set to null before
// the watcher is destroyed.
void MonitorWindow::setLinkWatcher(rtu::LinkWatcher *watcher)
{
    const bool watching = !watching_.isEmpty();
    watch(false);
    linkWatcher_ = watcher;
    watch(watching);
}

void MonitorWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Restoring a minimised window also lands here while it is still watching; watch then returns
    // early, so no signal is connected twice and no row doubled.
    watch(true);
    // The road's counts may have moved on while the window was closed, so the line is refreshed at
    // once.
    showStats();
}

void MonitorWindow::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Minimised by the window system the window still watches; closed, it stops.
    if (event->spontaneous())
        return;
    watch(false);
    // Events still waiting for the batch timer become rows now, so the window reopens with
    // everything it saw.
    model_.flush();
    // Written when the window closes, not as it moves: a whole write waits for the disk, and
    // the window may move in the middle of a read's waits.
    const QRect place(pos(), size());
    // written_ follows only a write that succeeded. After a failure the place still differs from
    // it, so the write is tried again at a later close, once the window has been moved or resized
    // again.
    if (moved_ && place != written_ && writeWindowPlace(placeFile_, place))
        written_ = place;
    moved_ = false;
}

void MonitorWindow::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    notePlace();
}

void MonitorWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    notePlace();
}

// Only notes that the place changed; hideEvent reads the actual place and writes it. Moves and
// sizes that arrive while the window is hidden do not count.
void MonitorWindow::notePlace()
{
    // A maximised or minimised window's place is the screen's, not the one to come back to.
    if (isVisible() && !(windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)))
        moved_ = true;
}

// watching_ is both the list of connections and the on/off state: empty means off. Asking for the
// state it already has does nothing, so callers need not check.
void MonitorWindow::watch(bool on)
{
    if (on == !watching_.isEmpty())
        return;
    if (!on) {
        for (const auto &c : std::as_const(watching_))
            disconnect(c);
        watching_.clear();
        return;
    }
    watching_ << connect(&road_, &rtu::Road::requestWritten, &model_, &TrafficModel::addSent)
              << connect(&road_, &rtu::Road::bytesReceived, &model_, &TrafficModel::addReceived)
              << connect(&road_, &rtu::Road::exchangeClosed, &model_, &TrafficModel::addClosed);
    if (linkWatcher_)
        watching_ << connect(linkWatcher_, &rtu::LinkWatcher::linkEvent, &model_, &TrafficModel::addLinkEvent);
}

QString MonitorWindow::statsText() const
{
    const rtu::TrafficStats &s = road_.stats();
    QString text = Text::tr("请求 %1  应答 %2  无应答 %3  不完整 %4  CRC错误 %5  异常 %6")
                       .arg(s.requests).arg(s.complete).arg(s.missing).arg(s.shortReplies)
                       .arg(s.crcErrors).arg(s.exceptions);
    // Four kinds of reply that do not fit their request share one figure: 2 from a wrong address
    // and 1 mismatched show as 3. The figures for these and for doubtful replies appear only when
    // one of them is above 0.
    const qint64 unfit = s.wrongAddress + s.wrongFunction + s.mismatched + s.extraBytes;
    if (unfit > 0 || s.doubtful > 0)
        text += Text::tr("  不符 %1  存疑 %2").arg(unfit).arg(s.doubtful);
    // Round trips are shown only once a complete reply has been counted; before that a dash stands
    // in their place. The percent sign after 95 is followed by a space, so arg does not take it
    // for a marker.
    if (s.complete > 0)
        text += Text::tr("  往返时间 中位 %1 ms  95% %2 ms  最大 %3 ms")
                    .arg(ms(s.medianRoundTripUs), ms(s.p95RoundTripUs), ms(s.maxRoundTripUs));
    else
        text += Text::tr("  往返时间 -");
    // The count of skipped rows outlives the pause: it stays on the line, differently worded,
    // until the model is cleared.
    if (model_.paused())
        text += Text::tr("  已暂停，跳过 %1 行").arg(model_.skipped());
    else if (model_.skipped() > 0)
        text += Text::tr("  暂停时跳过 %1 行").arg(model_.skipped());
    return text;
}

// Laying out a line of mixed Chinese and figures costs more than the rows it counts: the line
// follows the counts at most StatsPerSecond times a second, the first change at once.
void MonitorWindow::statsChanged()
{
    // A running timer will read the newest counts when it fires, so further changes need nothing.
    // Restarting it would put the update off for as long as traffic keeps coming.
    if (statsTimer_.isActive())
        return;
    // Waits out the rest of the interval: shown 300 ms ago, the timer runs 700 ms; shown 1500 ms
    // ago, it runs 0 ms and fires on the next turn of the event loop.
    const qint64 since = statsShown_.isValid() ? statsShown_.elapsed() : StatsIntervalMs;
    statsTimer_.start(int(std::max<qint64>(0, StatsIntervalMs - since)));
}

void MonitorWindow::showStats()
{
    // This update covers whatever a pending timer was going to show, and the next interval counts
    // from here.
    statsTimer_.stop();
    statsShown_.start();
    stats_->setText(statsText());
}

// Runs whenever the scroll range changes. An operator who has scrolled up to read is left in
// place.
void MonitorWindow::followNewest()
{
    if (following_)
        table_->verticalScrollBar()->setValue(table_->verticalScrollBar()->maximum());
}

void MonitorWindow::pauseClicked()
{
    const bool pause = !model_.paused();
    model_.setPaused(pause);
    // The caption names what the next click does, not the present state. showStats then shows the
    // pause at once instead of waiting out the interval.
    pause_->setText(pause ? Text::tr("继续") : Text::tr("暂停"));
    showStats();
}

void MonitorWindow::clearClicked()
{
    model_.clear();
    // The counters belong to the road, not to this window, so they are reset there, together with
    // the rows they count.
    road_.resetStats();
    following_ = true;
    // Comes last: clearing the model has already set the statistics timer through updated, and
    // this call stops it and shows the reset figures now.
    showStats();
}

void MonitorWindow::saveClicked()
{
    // Events still queued would otherwise be missing from the file.
    model_.flush();
    const QString path = chooseTrafficFile(*dialog_, saveFolder_());
    QString error;
    // Cancelling and success both end here without a message. The path is tested first, so a
    // cancelled dialog writes nothing; the text is built only after the dialog has closed.
    if (path.isEmpty() || rtu::saveWhole(path, trafficFileText(model_), &error))
        return;
    // Both values go into one arg call, so a path that itself contains %2 is not filled in a
    // second time.
    prompt_.show(Text::tr("系统出错提示"),
                 Text::tr("通信记录未能保存到%1（%2），请检查文件是否只读或磁盘是否已满")
                     .arg(QDir::toNativeSeparators(path), error),
                 kit::PromptIcon::Critical);
}

void MonitorWindow::copySelectedRows()
{
    QList<int> rows;
    // The selection has no set order; rowsText sorts it. With nothing selected the clipboard keeps
    // what it had.
    for (const QModelIndex &index : table_->selectionModel()->selectedRows())
        rows << index.row();
    if (!rows.isEmpty())
        QGuiApplication::clipboard()->setText(rowsText(model_, rows));
}

bool MonitorWindow::eventFilter(QObject *watched, QEvent *event)
{
    // The view's own copy takes one cell; the operator wants the whole rows.
    if (watched == table_ && (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->matches(QKeySequence::Copy)) {
            // The key comes first as a ShortcutOverride: accepting it keeps a shortcut elsewhere
            // from taking it, and it then arrives as a KeyPress. Copying only on the second avoids
            // doing it twice, and returning true keeps the view's own copy from running.
            if (event->type() == QEvent::KeyPress)
                copySelectedRows();
            event->accept();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace app
