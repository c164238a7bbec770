// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a reply must be to answer its request: the module's address and the function of the
// request, the byte count where the reply has one, the whole length and the CRC-16. The
// window's own paths do not check replies; the readings log and the command-line tool do.

#include "modbus/requesttable.h"
#include "modbus/traffic.h"

#include <QByteArray>
#include <QString>

namespace rtu {

enum class ReplyFault {
    None,
    Missing,       // no byte
    Short,         // fewer bytes than the reply has
    Long,          // more bytes than the reply has
    BadCrc,
    Exception,     // a Modbus exception (function code with its high bit set), exceptionCode
    WrongAddress,
    WrongFunction,
    WrongCount,    // the byte count or sub-function does not match the request
    OutOfStep,     // more bytes came after the reply, which may then have been a late one
};

struct ReplyCheck {
    ReplyFault fault = ReplyFault::Missing;
    quint8 exceptionCode = 0;
    bool ok() const { return fault == ReplyFault::None; }
};

// Bytes of the complete reply to request, by kind; 0 when the request is too short to say.
int expectedReplyLength(RequestKind kind, const QByteArray &request);

// A Modbus exception reply is five bytes: address, function | 0x80, code, CRC.
constexpr int ExceptionReplyLength = 5;

// Checks reply against request. A request to the wildcard address 250 takes a reply from any
// address (the module answers with its own).
ReplyCheck checkReply(RequestKind kind, const QByteArray &request, const QByteArray &reply);

// CRC-16/MODBUS over all but the last two bytes, which must hold it low byte first.
bool crcChecks(const QByteArray &frame);

// Plain English name of a fault, for logs and the command-line tool.
QString faultName(ReplyFault fault);

} // namespace rtu
