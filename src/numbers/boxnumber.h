// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Conversions of box texts to the numbers a request carries. Every function returns nullopt
// for text that is not a number or does not fit, so a caller can refuse it instead of sending.

#include <QString>
#include <QtGlobal>
#include <optional>

namespace rtu {

// Decimal number with an optional fraction and sign; blanks around it are allowed.
std::optional<double> boxNumber(const QString &text);

// Fraction dropped towards minus infinity ("2.7" gives 2, "-0.5" gives -1).
std::optional<qint64> floorNumber(const QString &text);
// Rounded to the nearest whole number, a half going to the even neighbour ("2.5" gives 2).
std::optional<qint64> roundHalfEven(const QString &text);

// The same, accepted only when the result lies in 0 to 255.
std::optional<quint8> floorByte(const QString &text);
std::optional<quint8> roundByte(const QString &text);

// Hexadecimal byte: digits 0-9 and A-F in either case, no prefix, 0 to FF.
std::optional<quint8> hexByte(const QString &text);

} // namespace rtu
