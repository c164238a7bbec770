// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The monitor's line of statistics. They change with every batch of rows: a size that does not
// hang on the text keeps each change from laying the window out again, and the text is laid
// out once per change, not once per paint.

#include <QFont>
#include <QLabel>
#include <QStaticText>

namespace app {

class StatsLabel : public QLabel {
public:
    using QLabel::QLabel;
    QSize sizeHint() const override { return {0, fontMetrics().height() + 4}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QStaticText laid_;
    QFont laidFont_;
};

} // namespace app
