// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/isotime.h"

#include "formats/decimal.h"

#include <cstdlib>

namespace rtu {

namespace {

constexpr int SecondsPerMinute = 60;
constexpr int MinutesPerHour = 60;

} // namespace

// Built digit by digit, as it is written for every reading; QDateTime::toString would also write
// Z for UTC, and a local time without its offset.
QByteArray isoTimeText(const QDateTime &time)
{
    QByteArray out;
    out.reserve(29);
    const QDate d = time.date();
    const QTime t = time.time();
    appendDigits(out, d.year(), 4);
    out.append('-');
    appendDigits(out, d.month(), 2);
    out.append('-');
    appendDigits(out, d.day(), 2);
    out.append('T');
    appendDigits(out, t.hour(), 2);
    out.append(':');
    appendDigits(out, t.minute(), 2);
    out.append(':');
    appendDigits(out, t.second(), 2);
    out.append('.');
    appendDigits(out, t.msec(), 3);
    const int offsetMinutes = time.offsetFromUtc() / SecondsPerMinute;
    out.append(offsetMinutes < 0 ? '-' : '+');
    appendDigits(out, std::abs(offsetMinutes) / MinutesPerHour, 2);
    out.append(':');
    appendDigits(out, std::abs(offsetMinutes) % MinutesPerHour, 2);
    return out;
}

} // namespace rtu
