// SPDX-License-Identifier: GPL-3.0-or-later
#include "numbers/boxnumber.h"

#include <QRegularExpression>
#include <cmath>
#include <limits>

namespace rtu {

std::optional<double> boxNumber(const QString &text)
{
    // Plain decimal only: no exponent, no hexadecimal, no thousands separator, no inf or nan.
    static const QRegularExpression decimal(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)$"));
    const QString trimmed = text.trimmed();
    if (trimmed.size() > 40 || !decimal.match(trimmed).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = trimmed.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

static std::optional<qint64> toWhole(std::optional<double> value)
{
    if (!value || std::fabs(*value) > 1e15)
        return std::nullopt;
    return qint64(*value);
}

std::optional<qint64> floorNumber(const QString &text)
{
    const auto value = boxNumber(text);
    return value ? toWhole(std::floor(*value)) : std::nullopt;
}

std::optional<qint64> roundHalfEven(const QString &text)
{
    const auto value = boxNumber(text);
    // nearbyint rounds in the default mode, to nearest with halves to even.
    return value ? toWhole(std::nearbyint(*value)) : std::nullopt;
}

static std::optional<quint8> asByte(std::optional<qint64> value)
{
    if (!value || *value < 0 || *value > 255)
        return std::nullopt;
    return quint8(*value);
}

std::optional<quint8> floorByte(const QString &text) { return asByte(floorNumber(text)); }
std::optional<quint8> roundByte(const QString &text) { return asByte(roundHalfEven(text)); }

std::optional<quint8> hexByte(const QString &text)
{
    // Leading zeros are allowed ("0FF" is FF); the value decides, not the number of digits.
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]{1,8}$"));
    const QString trimmed = text.trimmed();
    if (!hex.match(trimmed).hasMatch())
        return std::nullopt;
    const uint value = trimmed.toUInt(nullptr, 16);
    if (value > 0xFF)
        return std::nullopt;
    return quint8(value);
}

} // namespace rtu
