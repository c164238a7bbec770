// SPDX-License-Identifier: GPL-3.0-or-later
#include "modbus/requesttable.h"

#include "modbus/framecodec.h"

namespace rtu {

namespace {

quint8 at(const QByteArray &bytes, int i)
{
    return i >= 0 && i < bytes.size() ? quint8(bytes[i]) : 0;
}

quint8 sub(const RequestRow &row)
{
    return quint8(row.subFunction);
}

// The channel takes the high byte of the register address, the start its low byte; the count
// never exceeds one byte, so its high byte is 0.
QByteArray registerRead(const RequestRow &, const RequestFields &f)
{
    return buildFrame({f.address, f.function, f.channel, f.start, 0x00, f.count});
}

QByteArray serialRead(const RequestRow &row, const RequestFields &f)
{
    return buildFrame({f.address, row.function, sub(row), f.channel, 0x00, f.count});
}

// Seven of the eight bytes go out: the CRC takes the place of the eighth (offset 12), and the
// module works out its own CRC-8 for it.
QByteArray serialWrite(const RequestRow &row, const RequestFields &f)
{
    const auto &s = f.serial;
    return buildFrame({f.address, row.function, sub(row), f.channel, f.position, s[0], s[1], s[2], s[3],
                       s[4], s[5], s[6]},
                      Trailer::Zero);
}

QByteArray readIn(const RequestRow &row, const RequestFields &f)
{
    return buildFrame({f.address, row.function, sub(row), f.channel, f.position, 0x04});
}

QByteArray search(const RequestRow &row, const RequestFields &f)
{
    return buildFrame({f.address, row.function, sub(row), f.channel, 0x01, f.count}, Trailer::Zero);
}

// Register 0x0200, one register.
QByteArray addressRead(const RequestRow &row, const RequestFields &f)
{
    return buildFrame({f.address, row.function, 0x02, 0x00, 0x00, 0x01});
}

// Write one register: the sub-function is the high byte of its address, the value the new address.
QByteArray addressChange(const RequestRow &row, const RequestFields &f)
{
    return buildFrame({f.address, row.function, sub(row), 0x00, 0x00, f.next});
}

using K = RequestKind;
using E = ReplyEcho;

const std::array<RequestRow, 8> Rows = {{
    // kind             function sub   size fixed per echo            builder
    {K::RegisterRead,   0,       -1,   8,   5,    2,  E::ByteCount,   registerRead},
    {K::ChannelRead,    0,       -1,   8,   5,    2,  E::ByteCount,   registerRead},
    {K::SerialRead,     0x22,    0x02, 8,   5,    8,  E::SubFunction, serialRead},
    {K::SerialWrite,    0x22,    0x0C, 15,  14,   0,  E::Place,       serialWrite},
    {K::ReadIn,         0x22,    0x01, 8,   13,   0,  E::SubFunction, readIn},
    {K::Search,         0x06,    0x0C, 9,   5,    1,  E::SubFunction, search},
    {K::AddressRead,    0x25,    -1,   8,   7,    0,  E::ByteCount,   addressRead},
    {K::AddressChange,  0x06,    0x0B, 8,   8,    0,  E::Head,        addressChange},
}};

} // namespace

const RequestRow &requestRow(RequestKind kind)
{
    static const RequestRow none;
    for (const RequestRow &row : Rows) {
        if (row.kind == kind)
            return row;
    }
    return none;
}

QByteArray buildRequest(RequestKind kind, const RequestFields &fields)
{
    const RequestRow &row = requestRow(kind);
    return row.build ? row.build(row, fields) : QByteArray();
}

int replyLength(RequestKind kind, int count)
{
    const RequestRow &row = requestRow(kind);
    return row.build ? row.replyFixed + row.replyPerCount * count : 0;
}

bool requestFits(RequestKind kind, const QByteArray &frame)
{
    const RequestRow &row = requestRow(kind);
    return row.build && frame.size() == row.size && (row.function == 0 || at(frame, 1) == row.function)
        && (row.subFunction < 0 || at(frame, 2) == row.subFunction);
}

bool replyEchoes(RequestKind kind, const QByteArray &request, const QByteArray &reply)
{
    const RequestRow &row = requestRow(kind);
    if (!row.build)
        return true;
    switch (row.echo) {
    case ReplyEcho::ByteCount:
        // The address, the function, the count itself and the CRC are not data.
        return at(reply, 2) == replyLength(kind, at(request, 5)) - 5;
    case ReplyEcho::SubFunction:
        return at(reply, 2) == at(request, 2);
    case ReplyEcho::Place:
        return at(reply, 2) == at(request, 3) && at(reply, 3) == at(request, 4);
    case ReplyEcho::Head:
        return reply.left(6) == request.left(6);
    }
    return true;
}

} // namespace rtu
