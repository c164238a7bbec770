// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Modbus RTU request frames: CRC-16/MODBUS and the hex texts the window shows.

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <initializer_list>

namespace rtu {

struct Crc {
    quint8 CrcLow = 0;
    quint8 CrcHigh = 0;
};

// CRC-16/MODBUS (reflected polynomial 0xA001, start 0xFFFF) over offsets 0 to j of cmdstring.
// cmdstring must hold at least j + 1 bytes; a shorter array or a negative j gives the CRC of
// the bytes that exist, never a read past the end.
Crc Crc16(const QByteArray &cmdstring, qint16 j);

// One byte as exactly two uppercase hexadecimal digits.
QString FormatHex(quint8 bb);

// Command text: the first count bytes (all when count < 0), each as two digits and one space.
QString commandText(const QByteArray &frame, int count = -1);

// State text: for each byte one space and two digits; starts with a space, none at the end.
QString stateText(const QByteArray &reply);

// Puts the CRC over offsets 0 to j at offsets j + 1 (low byte, first on the line) and j + 2,
// growing the frame when needed, and returns the CRC so the caller can keep CrcLow/CrcHigh.
Crc putCrc(QByteArray &frame, qint16 j);

// Every request frame of the tool: the header bytes, their CRC-16 low byte first, and for the
// two requests that carry one (the search and the serial-number write) a trailing 0x00 that
// the CRC does not cover.
enum class Trailer { None, Zero };
QByteArray buildFrame(std::initializer_list<quint8> header, Trailer trailer = Trailer::None);

} // namespace rtu
