// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Modbus TCP framing: the MBAP header (transaction id, protocol 0, length, unit id) and the
// PDU, and how an RTU frame maps onto it and back.

#include <QByteArray>
#include <QList>
#include <QtGlobal>

namespace rtu {

struct MbapAdu {
    quint16 transaction = 0;
    quint16 protocol = 0;
    quint8 unit = 0;
    QByteArray pdu;
    QByteArray bytes; // the whole ADU as it came
};

constexpr int MbapHeaderLength = 7;

// The ADU for an RTU frame: unit id its address, PDU the bytes between the address and the
// CRC. A byte after the CRC (the trailing 0x00 of the search and the serial-number write) has
// no place in Modbus TCP and is left out.
QByteArray mbapRequest(quint16 transaction, const QByteArray &rtuFrame);
// The PDU of an RTU frame, as mbapRequest sends it.
QByteArray rtuPdu(const QByteArray &rtuFrame);
// The bytes of an ADU laid out as an RTU frame, so every reader finds its fields where a serial
// line puts them: unit id, PDU, and two zero bytes where the CRC-16 would be. None came over
// the network, and none is made up.
QByteArray rtuLayoutOf(quint8 unit, const QByteArray &pdu);

// Cuts a TCP byte stream into ADUs, whatever segments it came in.
class MbapStream {
public:
    // The ADUs these bytes complete. A header whose length cannot be (0, 1 or above 254) means
    // the stream is not Modbus TCP or has lost its place: what is buffered comes back in
    // *garbage and the stream starts afresh.
    QList<MbapAdu> feed(const QByteArray &bytes, QByteArray *garbage);
    void clear() { buffer_.clear(); }
    bool pending() const { return !buffer_.isEmpty(); }

private:
    QByteArray buffer_;
};

} // namespace rtu
