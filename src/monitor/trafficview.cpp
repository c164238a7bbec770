// SPDX-License-Identifier: GPL-3.0-or-later
#include "monitor/trafficview.h"

#include <QHeaderView>
#include <QScrollBar>

namespace app {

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
    verticalScrollBar()->setPageStep(page);
    verticalScrollBar()->setRange(0, std::max(0, model()->rowCount() - page));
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

} // namespace app
