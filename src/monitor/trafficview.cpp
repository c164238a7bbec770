// SPDX-License-Identifier: GPL-3.0-or-later
#include "monitor/trafficview.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QStyleOptionSlider>

#include <tuple>

namespace app {

namespace {

// A plain scroll bar repaints itself whole at every new range or value: with the style's
// gradients over its height, that costs more than the new rows. The view holds this one while
// it moves range and value; it then repaints only where its handle was and is when nothing else
// it shows changed, and nothing once a row more moves the handle by less than a pixel.
class SteadyScrollBar : public QScrollBar {
public:
    using QScrollBar::QScrollBar;

    void hold() { held_ = true; }
    void release()
    {
        held_ = false;
        if (changed_)
            settle();
        changed_ = false;
    }

protected:
    void sliderChange(SliderChange change) override
    {
        if (held_)
            changed_ = true;
        else
            QScrollBar::sliderChange(change);
    }
    void paintEvent(QPaintEvent *event) override
    {
        painted_ = look();
        QScrollBar::paintEvent(event);
    }

private:
    // What the style draws from: the bar's rectangle, the handle's, the states, the ends reached.
    using Look = std::tuple<QRect, QRect, int, int, bool, bool, bool>;
    static constexpr std::size_t Handle = 1;

    Look look() const
    {
        QStyleOptionSlider option;
        initStyleOption(&option);
        const QRect handle = style()->subControlRect(QStyle::CC_ScrollBar, &option,
                                                     QStyle::SC_ScrollBarSlider, this);
        return {option.rect, handle, int(option.state), int(option.activeSubControls),
                value() == minimum(), value() == maximum(), minimum() == maximum()};
    }
    void settle()
    {
        Look now = look();
        if (now == painted_)
            return;
        const QRect handle = std::get<Handle>(now);
        std::get<Handle>(now) = std::get<Handle>(painted_);
        if (now != painted_) {
            update();
            return;
        }
        // The style's frame of the handle reaches a little past its rectangle.
        update(handle.united(std::get<Handle>(painted_)).adjusted(-2, -2, 2, 2) & rect());
    }

    Look painted_;
    bool held_ = false;
    bool changed_ = false;
};

} // namespace

TrafficView::TrafficView(QWidget *parent) : QTableView(parent)
{
    setVerticalScrollBar(new SteadyScrollBar(Qt::Vertical, this));
}

bool TrafficView::atBottom() const
{
    return verticalScrollBar()->value() >= verticalScrollBar()->maximum();
}

void TrafficView::rowsInserted(const QModelIndex &parent, int start, int end)
{
    QTableView::rowsInserted(parent, start, end);
    if (parent.isValid() || end != model()->rowCount() - 1)
        whole_ = true;
    else if (firstNew_ < 0 || start < firstNew_)
        firstNew_ = start;
}

void TrafficView::rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end)
{
    QTableView::rowsAboutToBeRemoved(parent, start, end);
    // Only the oldest rows go, and only while the operator watches the newest is what stays in
    // sight simply moved up.
    if (parent.isValid() || start != 0 || !atBottom()) {
        whole_ = true;
        return;
    }
    const int count = end - start + 1;
    shifted_ += count;
    if (firstNew_ >= 0)
        firstNew_ = std::max(0, firstNew_ - count);
}

void TrafficView::reset()
{
    whole_ = true;
    QTableView::reset();
}

void TrafficView::doItemsLayout()
{
    const int first = firstNew_;
    const int shift = shifted_;
    const bool whole = whole_ || (first < 0 && shift == 0);
    firstNew_ = -1;
    shifted_ = 0;
    whole_ = false;
    if (whole) {
        QTableView::doItemsLayout();
        return;
    }
    const int rowHeight = std::max(1, verticalHeader()->defaultSectionSize());
    if (shift > 0)
        viewport()->scroll(0, -shift * rowHeight);
    // Only the vertical range changes, as the view would work it out for rows of one height:
    // the rows that fit whole from the bottom make a page. Following the bottom then scrolls
    // what is drawn. (The view's own update of both bars would repaint both of them.)
    const int page = std::max(1, viewport()->height() / rowHeight);
    setRows(page, std::max(0, model()->rowCount() - page));
    if (!verticalHeader()->updatesEnabled())
        verticalHeader()->setUpdatesEnabled(true);
    if (first >= 0 && first < model()->rowCount()) {
        QRect fresh = visualRect(model()->index(first, 0));
        fresh.setLeft(0);
        fresh.setRight(viewport()->width());
        fresh.setBottom(viewport()->height());
        viewport()->update(fresh);
    }
}

// The scroll area answers every new range with a queued new layout of its scroll bars, and that
// repaints both of them whole. While the bar stays shown and its range only grows there is
// nothing to lay out: the range moves unheard, and the view follows the bottom itself when it
// was there, as the window's answer to a new range would.
void TrafficView::setRows(int page, int top)
{
    auto *bar = static_cast<SteadyScrollBar *>(verticalScrollBar());
    const bool quiet = bar->maximum() > 0 && top >= bar->maximum();
    const bool follow = atBottom();
    bar->hold();
    bar->setPageStep(page);
    const bool wasBlocked = bar->blockSignals(quiet);
    bar->setRange(0, top);
    bar->blockSignals(wasBlocked);
    if (quiet && follow)
        bar->setValue(bar->maximum());
    bar->release();
}

} // namespace app
