// SPDX-License-Identifier: GPL-3.0-or-later
#include "monitor/statslabel.h"

#include <QPainter>

namespace app {

// Draws the label's text from a cached layout, rebuilt only when the text or the font differs from
// the last one laid out. Each paint then centres that layout vertically and draws it.
void StatsLabel::paintEvent(QPaintEvent *)
{
    if (laid_.text() != text() || laidFont_ != font()) {
        laid_.setText(text());
        laid_.setTextFormat(Qt::PlainText);
        laid_.prepare(QTransform(), font());
        laidFont_ = font();
    }
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    const QRect area = contentsRect();
    painter.drawStaticText(QPointF(area.left(), area.top() + (area.height() - laid_.size().height()) / 2),
                           laid_);
}

} // namespace app
