// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Register values of a read reply as temperatures and their display texts. Qt Core only.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>
#include <optional>

namespace acquisition {

// What a register holds when no sensor answers at its place.
constexpr quint16 AbsentSensor = 0xFFFF;

// The module keeps hundredths of a degree; readings above 40000 are negative (r - 65536), and
// 0xFFFF, an absent sensor, reads 0. The split is not the usual one at 32767.
int hundredths(quint16 r);

// "#0.00": at least one digit before the point, exactly two after, a minus sign when negative.
QString temperatureText(int hundredths);

struct Reading {
    int index = 0;  // register k of the reply, shown in box k
    QString text;
};

// The readings of the first maxLength registers of a reply, by position from offset 3 (the
// byte count at offset 2 is not trusted). A register whose two bytes do not both lie inside
// the reply is left out; the CRC bytes, where they sit in a pair, are decoded like any other.
// nullopt for a reply of fewer than 6 bytes: it is ignored entirely.
std::optional<QList<Reading>> readingsOf(const QByteArray &inx, int maxLength);

} // namespace acquisition
