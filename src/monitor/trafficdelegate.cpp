// SPDX-License-Identifier: GPL-3.0-or-later
#include "monitor/trafficdelegate.h"

#include "monitor/trafficmodel.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

namespace app {

namespace {

// Between a cell's border and its text, as the item views' own style keeps it.
constexpr int TextMargin = 4;

} // namespace

const QStaticText &TrafficDelegate::laidOut(const QString &text, int width, const QFont &font) const
{
    if (font != font_) {
        laid_.clear();
        font_ = font;
    }
    const QString key = QString::number(width) + QLatin1Char('|') + text;
    if (QStaticText *found = laid_.object(key))
        return *found;
    // Most texts fit their column: laid out once, and measured for cutting only when too wide.
    auto *laid = new QStaticText(text);
    laid->setTextFormat(Qt::PlainText);
    laid->prepare(QTransform(), font);
    if (laid->size().width() > width - 1) {
        laid->setText(QFontMetrics(font).elidedText(text, Qt::ElideRight, width));
        laid->prepare(QTransform(), font);
    }
    laid_.insert(key, laid);
    return *laid;
}

void TrafficDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                            const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QPalette::ColorGroup group = !(opt.state & QStyle::State_Enabled) ? QPalette::Disabled
        : (opt.state & QStyle::State_Active)                                ? QPalette::Normal
                                                                            : QPalette::Inactive;
    const bool selected = opt.state & QStyle::State_Selected;
    // The view has filled the background; a selected cell takes the highlight. Leaving the
    // rest to the style would cost more than the text itself, cell by cell.
    if (selected)
        painter->fillRect(opt.rect, opt.palette.brush(group, QPalette::Highlight));
    if (opt.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        focus.QStyleOption::operator=(opt);
        focus.backgroundColor = opt.palette.color(group, selected ? QPalette::Highlight : QPalette::Base);
        QStyle *style = opt.widget ? opt.widget->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, opt.widget);
    }
    const QString &text = opt.text;
    const QRect area = opt.rect.adjusted(TextMargin, 0, -TextMargin, 0);
    if (text.isEmpty() || area.width() <= 0)
        return;

    const QStaticText &laid = laidOut(text, area.width(), opt.font);

    const QColor colour = opt.palette.color(group, selected
                                                       ? QPalette::HighlightedText
                                                       : QPalette::Text);
    const QSizeF size = laid.size();
    const qreal x = (opt.displayAlignment & Qt::AlignRight) ? area.right() + 1 - size.width() : area.left();
    const qreal y = area.top() + (area.height() - size.height()) / 2;
    painter->save();
    painter->setPen(colour);
    painter->setFont(opt.font);
    painter->drawStaticText(QPointF(x, y), laid);
    painter->restore();
}

} // namespace app
