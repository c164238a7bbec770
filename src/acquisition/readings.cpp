// SPDX-License-Identifier: GPL-3.0-or-later
#include "acquisition/readings.h"

#include "formats/decimal.h"

namespace acquisition {

int hundredths(quint16 r)
{
    // This test comes first because 0xFFFF is also above 40000: without it an absent sensor would
    // give 65535 - 65536 = -1 and show as -0.01.
    if (r == AbsentSensor)
        return 0;
    if (r > 40000)
        return int(r) - 65536;
    return int(r);
}

QString temperatureText(int hundredths)
{
    QByteArray text;
    rtu::appendHundredths(text, hundredths);
    return QString::fromLatin1(text);
}

std::optional<QList<Reading>> readingsOf(const QByteArray &inx, int maxLength)
{
    if (inx.size() < 6)
        return std::nullopt;
    QList<Reading> readings;
    for (int k = 0; k < maxLength; ++k) {
        const int high = 3 + 2 * k;
        if (high + 1 >= inx.size())
            break;
        // High byte first: 0x09 0xC4 is 2500, shown as 25.00. The quint8 casts keep a byte above
        // 0x7F from being sign-extended into the other half.
        const quint16 r = quint16(quint8(inx[high]) << 8 | quint8(inx[high + 1]));
        readings.append({k, temperatureText(hundredths(r))});
    }
    return readings;
}

} // namespace acquisition
