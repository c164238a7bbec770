// SPDX-License-Identifier: GPL-3.0-or-later
#include "kit/buttons.h"

#include <QPushButton>
#include <QStyle>

#include <algorithm>

namespace kit {

// Raises the button's minimum width only; it measures the current text and font, so a later change
// of either needs another call.
void fitText(QPushButton *button)
{
    const QStyle *style = button->style();
    const int frame = 2 * style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button)
                      + 2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
    const int text = button->fontMetrics().horizontalAdvance(button->text());
    // The larger width wins: a hint of 70 against text 60, frame 12 and the spare 8 gives 80.
    button->setMinimumWidth(std::max(button->sizeHint().width(), text + frame + 8));
}

} // namespace kit
