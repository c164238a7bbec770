// SPDX-License-Identifier: GPL-3.0-or-later
#include "trend/trendparts.h"

#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include <algorithm>

namespace app::trendparts {

void fitText(QPushButton *button)
{
    const QStyle *style = button->style();
    const int frame = 2 * style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button)
                      + 2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
    const int text = button->fontMetrics().horizontalAdvance(button->text());
    button->setMinimumWidth(std::max(button->sizeHint().width(), text + frame + 8));
}

QLabel *noteLabel(const char *name)
{
    auto *label = new QLabel;
    label->setObjectName(QLatin1String(name));
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: #b00000"));
    label->hide();
    return label;
}

} // namespace app::trendparts
