// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What every part of the serial-number tab shares: the refusals of its boxes and the way a box
// that must hold a byte is read.

#include "kit/formcontext.h"

#include <QString>
#include <optional>

namespace serials {

QString AddressRefusal();
QString ChannelRefusal();
QString WritePositionRefusal();

// The byte of a box, its fraction dropped (floor) or rounded half to even (round); nullopt
// after the box's refusal has been shown.
std::optional<quint8> floorBox(const kit::FormContext &ctx, const QString &name, const QString &refusal);
std::optional<quint8> roundBox(const kit::FormContext &ctx, const QString &name, const QString &refusal);
// A refused box or file: "系统提示" with the warning icon.
void refuse(const kit::FormContext &ctx, const QString &text);

// txtSenseSn(0) to (7): the eight bytes of the serial number to write.
QString senseBox(int i);
// A box's number as its text shows it again: whole numbers without a fraction.
QString numberText(double value);

} // namespace serials
