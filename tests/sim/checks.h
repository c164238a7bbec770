// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The tests' own check sums, written from the published definitions and not shared with the
// simulator, so a fault in one is not mirrored by the other.

#include "hex.h"

#include <QByteArray>
#include <QtGlobal>

namespace simtest {

using testsupport::hex;

// CRC-16/MODBUS (Modbus over Serial Line V1.02, 6.2.2): poly 0xA001 reflected, start 0xFFFF.
inline quint16 modbusCrc(const QByteArray &bytes)
{
    quint16 crc = 0xFFFF;
    for (char c : bytes) {
        crc ^= quint8(c);
        for (int i = 0; i < 8; ++i)
            crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
    }
    return crc;
}

// The frame with its CRC appended, low byte first.
inline QByteArray framed(const QByteArray &bytes, const QByteArray &trailer = {})
{
    const quint16 crc = modbusCrc(bytes);
    return bytes + char(crc & 0xFF) + char(crc >> 8) + trailer;
}

// The last two bytes are the CRC-16 of the others.
inline bool crcOk(const QByteArray &reply)
{
    if (reply.size() < 3)
        return false;
    const quint16 crc = modbusCrc(reply.left(reply.size() - 2));
    return quint8(reply[reply.size() - 2]) == (crc & 0xFF) && quint8(reply[reply.size() - 1]) == (crc >> 8);
}

// Dallas/Maxim one-wire CRC-8 (application note 27): x^8 + x^5 + x^4 + 1, bit by bit.
inline quint8 maximCrc8(const QByteArray &bytes)
{
    quint8 crc = 0;
    for (char c : bytes) {
        quint8 byte = quint8(c);
        for (int i = 0; i < 8; ++i) {
            const bool mix = (crc ^ byte) & 1;
            crc >>= 1;
            if (mix)
                crc ^= 0x8C;
            byte >>= 1;
        }
    }
    return crc;
}

} // namespace simtest
