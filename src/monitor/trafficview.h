// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// lstTraffic: a table view that, for rows appended at the bottom, repaints only what changed.
// The plain view lays out and repaints every row in sight at each batch of new rows; with the
// monitor open during a loop that is most of the monitor's cost. Rows appended, and rows
// dropped from the top while the view follows the bottom, are shown by scrolling what is
// already drawn and painting the new rows; anything else goes the plain view's way. Its
// vertical scroll bar is repainted only where what it shows changed, not at every new range.

#include <QTableView>

namespace app {

class TrafficView : public QTableView {
    Q_OBJECT
public:
    explicit TrafficView(QWidget *parent = nullptr);

    void doItemsLayout() override;
    void reset() override;

protected:
    void rowsInserted(const QModelIndex &parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end) override;

private:
    bool atBottom() const;
    void setRows(int page, int top);

    int firstNew_ = -1; // first row appended since the last layout
    int shifted_ = 0;   // rows gone from the top since then, the view at the bottom
    bool whole_ = false;
};

} // namespace app
