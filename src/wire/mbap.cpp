// SPDX-License-Identifier: GPL-3.0-or-later
#include "wire/mbap.h"

#include "modbus/framecodec.h"
#include "modbus/replycheck.h"

namespace rtu {

namespace {

constexpr int MaxAduLength = 260; // header and a PDU of 253 bytes

quint16 word(const QByteArray &bytes, int at)
{
    return quint16((quint8(bytes[at]) << 8) | quint8(bytes[at + 1]));
}

void putWord(QByteArray &bytes, quint16 value)
{
    bytes.append(char(value >> 8));
    bytes.append(char(value & 0xFF));
}

} // namespace

QByteArray rtuPdu(const QByteArray &rtuFrame)
{
    if (rtuFrame.size() < 4)
        return rtuFrame.mid(1);
    // A trailing 0x00 after the CRC makes the whole frame check as well (the CRC of a frame
    // and its CRC's low byte is the high byte alone), so the shorter reading comes first.
    const bool trailer = rtuFrame.size() >= 5 && rtuFrame.endsWith('\0') && crcChecks(rtuFrame.chopped(1));
    return rtuFrame.mid(1, rtuFrame.size() - 3 - (trailer ? 1 : 0));
}

QByteArray mbapRequest(quint16 transaction, const QByteArray &rtuFrame)
{
    const QByteArray pdu = rtuPdu(rtuFrame);
    QByteArray adu;
    adu.reserve(MbapHeaderLength + pdu.size());
    putWord(adu, transaction);
    putWord(adu, 0);
    putWord(adu, quint16(pdu.size() + 1));
    adu.append(rtuFrame.isEmpty() ? char(0) : rtuFrame[0]);
    return adu + pdu;
}

QByteArray rtuLayoutOf(quint8 unit, const QByteArray &pdu)
{
    return char(unit) + pdu + QByteArray(2, '\0');
}

QList<MbapAdu> MbapStream::feed(const QByteArray &bytes, QByteArray *garbage)
{
    buffer_ += bytes;
    QList<MbapAdu> adus;
    while (buffer_.size() >= MbapHeaderLength - 1) {
        const int length = word(buffer_, 4);
        if (length < 2 || length > MaxAduLength - MbapHeaderLength + 1) {
            *garbage += buffer_;
            buffer_.clear();
            break;
        }
        const int total = MbapHeaderLength - 1 + length;
        if (buffer_.size() < total)
            break;
        MbapAdu adu;
        adu.bytes = buffer_.left(total);
        adu.transaction = word(buffer_, 0);
        adu.protocol = word(buffer_, 2);
        adu.unit = quint8(buffer_[6]);
        adu.pdu = buffer_.mid(MbapHeaderLength, total - MbapHeaderLength);
        buffer_.remove(0, total);
        adus.append(adu);
    }
    return adus;
}

} // namespace rtu
