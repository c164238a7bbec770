// SPDX-License-Identifier: GPL-3.0-or-later
#include "modbus/framecodec.h"

namespace rtu {

// Builds Modbus RTU request frames and turns bytes into hex text for display. A frame starts as
// its header bytes, gets the CRC over them appended, and may end in a zero byte added after the
// CRC is fixed.
Crc Crc16(const QByteArray &cmdstring, qint16 j)
{
    quint16 reg = 0xFFFF;
    // With nothing to cover the loop is skipped and both CRC bytes are 0xFF.
    const int last = qMin<int>(j, cmdstring.size() - 1);
    for (int i = 0; i <= last; ++i) {
        reg ^= quint8(cmdstring[i]);
        for (int bit = 0; bit < 8; ++bit)
            reg = (reg & 1) ? quint16((reg >> 1) ^ 0xA001) : quint16(reg >> 1);
    }
    return Crc{quint8(reg & 0xFF), quint8(reg >> 8)};
}

QString FormatHex(quint8 bb)
{
    return QStringLiteral("%1").arg(bb, 2, 16, QLatin1Char('0')).toUpper();
}

QString commandText(const QByteArray &frame, int count)
{
    const int n = count < 0 ? frame.size() : qMin<int>(count, frame.size());
    QString text;
    text.reserve(3 * n);
    for (int i = 0; i < n; ++i)
        text += FormatHex(quint8(frame[i])) + QLatin1Char(' ');
    return text;
}

QString stateText(const QByteArray &reply)
{
    QString text;
    text.reserve(3 * reply.size());
    for (char byte : reply)
        text += QLatin1Char(' ') + FormatHex(quint8(byte));
    return text;
}

Crc putCrc(QByteArray &frame, qint16 j)
{
    // For j = 5 the CRC takes offsets 6 and 7, so 8 bytes are needed; a longer frame keeps its
    // size.
    if (frame.size() < j + 3)
        frame.resize(j + 3);
    const Crc crc = Crc16(frame, j);
    // The low byte of the CRC goes first on the line (Modbus over serial line, 6.2.2).
    frame[j + 1] = char(crc.CrcLow);
    frame[j + 2] = char(crc.CrcHigh);
    return crc;
}

QByteArray buildFrame(std::initializer_list<quint8> header, Trailer trailer)
{
    QByteArray frame;
    frame.reserve(int(header.size()) + 3);
    for (quint8 b : header)
        frame.append(char(b));
    // A six-byte header gives j = 5 and an 8-byte frame, or 9 with the trailing zero.
    putCrc(frame, qint16(frame.size() - 1));
    if (trailer == Trailer::Zero)
        frame.append('\0');
    return frame;
}

} // namespace rtu
