// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Paints the cells of the traffic monitor from texts laid out once. Eliding and shaping a
// cell's text costs more than drawing it, and most texts come again and again (the direction,
// the port, the verdict, the requests of a loop), so a text is laid out once for its width.

#include <QCache>
#include <QFont>
#include <QStaticText>
#include <QStyledItemDelegate>

namespace app {

class TrafficDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;

private:
    const QStaticText &laidOut(const QString &text, int width, const QFont &font) const;

    // Enough for the cells of several screens of rows; older ones are laid out again if needed.
    mutable QCache<QString, QStaticText> laid_{1024};
    mutable QFont font_;
};

} // namespace app
