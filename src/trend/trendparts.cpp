// SPDX-License-Identifier: GPL-3.0-or-later
#include "trend/trendparts.h"

#include <QLabel>

namespace app::trendparts {

// Makes the label without a parent, so the caller must place it in a layout or otherwise own it.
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
