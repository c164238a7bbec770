// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The module's requests, one row a kind: the function and sub-function bytes that tell a frame
// apart, its size on the line, the length of its reply and what that reply repeats of it, and
// the builder of its frame. The reply checks, the monitor's meanings and the features' frames
// read them here, so a request is described once.

#include "modbus/traffic.h"

#include <QByteArray>
#include <QtGlobal>
#include <array>

namespace rtu {

// The module's own addresses; 0 is the broadcast and 250 the wildcard, neither one module's.
constexpr int LowestAddress = 1;
constexpr int HighestAddress = 249;
// Every module answers at 250, whatever its own address, and names itself in the reply.
constexpr quint8 WildcardAddress = 250;

// The register reads carry the function the operator picks: input registers unless changed.
constexpr quint8 ReadHoldingRegisters = 0x03;
constexpr quint8 ReadInputRegisters = 0x04;

// What a request carries; each kind's builder takes the fields its frame has.
struct RequestFields {
    quint8 address = 0;
    quint8 function = ReadInputRegisters; // the register reads only
    quint8 channel = 0;
    quint8 start = 0;    // the register reads: the sensor of register 0
    quint8 position = 0; // the read-in and the serial-number write
    quint8 count = 0;    // registers, serial numbers or channels
    quint8 next = 0;     // the address change: the new address
    // The serial-number write: the eighth byte never goes out, its place is the CRC's.
    std::array<quint8, 8> serial{};
};

// What a good reply repeats of its request, beyond address and function.
enum class ReplyEcho {
    ByteCount,   // offset 2: the data bytes that follow, as the reply's length makes them
    SubFunction, // offset 2: the request's sub-function
    Place,       // offsets 2 and 3: the request's channel and position
    Head,        // the request's first six bytes
};

struct RequestRow;
using RequestBuilder = QByteArray (*)(const RequestRow &row, const RequestFields &fields);

struct RequestRow {
    RequestKind kind = RequestKind::None;
    quint8 function = 0;  // 0: the register reads, whose function the request carries
    int subFunction = -1; // at offset 2; -1 where the kind has none
    int size = 0;         // bytes on the line, a trailing 0x00 included
    // The reply's length: replyFixed bytes and replyPerCount for each of the count at the
    // request's offset 5.
    int replyFixed = 0;
    int replyPerCount = 0;
    ReplyEcho echo = ReplyEcho::ByteCount;
    RequestBuilder build = nullptr;
};

// The row of kind; for None a row of size 0 that no frame fits.
const RequestRow &requestRow(RequestKind kind);

// The frame of a request of kind, its CRC-16 low byte first, and a trailing 0x00 where the kind
// has one (the search and the serial-number write); empty for None.
QByteArray buildRequest(RequestKind kind, const RequestFields &fields);

// Bytes of the whole reply to a request of kind that asks for count.
int replyLength(RequestKind kind, int count = 0);

// True when frame has kind's size, function and sub-function. The register reads fit whatever
// their function, since the operator picks it.
bool requestFits(RequestKind kind, const QByteArray &frame);

// True when reply repeats what kind's row says it repeats of request.
bool replyEchoes(RequestKind kind, const QByteArray &request, const QByteArray &reply);

} // namespace rtu
