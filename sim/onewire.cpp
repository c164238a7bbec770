// SPDX-License-Identifier: GPL-3.0-or-later
#include "onewire.h"

#include <QStringList>

namespace sim {

// Builds, prints and reads eight-byte ROM codes; the generator gets its CRC through the same
// completion step as any other seven bytes, while parsing takes the eighth byte as written and
// does not compare it with a computed CRC.
quint8 crc8Maxim(const char *data, int size)
{
    quint8 crc = 0;
    for (int i = 0; i < size; ++i) {
        crc ^= quint8(data[i]);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? quint8((crc >> 1) ^ 0x8C) : quint8(crc >> 1);
    }
    return crc;
}

QByteArray completeRom(const QByteArray &sevenBytes)
{
    // Longer input is cut and shorter input padded with zeros, so the CRC covers seven bytes
    // whatever came in.
    QByteArray rom = sevenBytes.left(RomSize - 1);
    rom.resize(RomSize - 1, '\0');
    rom.append(char(crc8Maxim(rom.constData(), RomSize - 1)));
    return rom;
}

QString romText(const QByteArray &rom)
{
    return QString::fromLatin1(rom.toHex(' ').toUpper());
}

std::optional<QByteArray> parseRom(const QString &text)
{
    const QStringList fields = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (fields.size() != RomSize)
        return std::nullopt;
    QByteArray rom;
    for (const QString &field : fields) {
        bool ok = false;
        const uint value = field.toUInt(&ok, 16);
        if (!ok || field.size() > 2 || value > 0xFF)
            return std::nullopt;
        rom.append(char(value));
    }
    return rom;
}

QByteArray RomGenerator::next()
{
    // One draw makes one code: its low 48 bits become the serial, lowest byte first.
    const quint64 serial = engine_();
    QByteArray seven(1, char(Ds18b20Family));
    for (int i = 0; i < 6; ++i)
        seven.append(char((serial >> (8 * i)) & 0xFF));
    return completeRom(seven);
}

} // namespace sim
