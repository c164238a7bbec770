// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whole numbers and hundredths as ASCII digits, appended to bytes without a QString or a
// locale: every reading is written this way, in the log, over MQTT and on a screen.

#include <QByteArray>

namespace rtu {

// value's digits, at least width of them (leading zeros), a minus sign first when negative.
void appendDigits(QByteArray &out, int value, int width = 1);

// "#0.00" from whole hundredths: at least one digit before the point, exactly two after, a
// minus sign when negative. No binary fraction is involved, so none can round a value wrong.
void appendHundredths(QByteArray &out, int hundredths);

} // namespace rtu
