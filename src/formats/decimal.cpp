// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/decimal.h"

#include <cstdlib>

namespace rtu {

// Turns whole numbers into decimal text, with appendHundredths() calling appendDigits() once for
// each side of the point.
void appendDigits(QByteArray &out, int value, int width)
{
    // width must not exceed 12, the size of this buffer.
    char digits[12];
    int n = 0;
    unsigned v = unsigned(std::abs(value));
    do {
        // Digits arrive lowest first, so they are appended in reverse below.
        digits[n++] = char('0' + v % 10);
        v /= 10;
    } while (v != 0 || n < width);
    if (value < 0)
        out.append('-');
    while (n > 0)
        out.append(digits[--n]);
}

void appendHundredths(QByteArray &out, int hundredths)
{
    // The sign is written here because -50 / 100 is 0 and would lose it; -50 gives "-0.50".
    if (hundredths < 0)
        out.append('-');
    appendDigits(out, std::abs(hundredths) / 100, 1);
    out.append('.');
    appendDigits(out, std::abs(hundredths) % 100, 2);
}

} // namespace rtu
