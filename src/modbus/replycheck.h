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

struct ReplyCheck {
    ReplyVerdict verdict = ReplyVerdict::Missing;
    quint8 exceptionCode = 0;
    bool ok() const { return verdict == ReplyVerdict::Good; }
};

// Bytes of the complete reply to request, by kind; 0 when the request is too short to say.
int expectedReplyLength(RequestKind kind, const QByteArray &request);

// A Modbus exception reply is five bytes: address, function | 0x80, code, CRC.
constexpr int ExceptionReplyLength = 5;

// Checks reply against request. A request to the wildcard address 250 takes a reply from any
// address (the module answers with its own).
// Over Modbus TCP (Framing::Mbap) there is no CRC to check: the link has checked the header.
ReplyCheck checkReply(RequestKind kind, const QByteArray &request, const QByteArray &reply,
                      Framing framing = Framing::Rtu);

// Fills a record's verdict (and exception code) from the checks of checkReply.
void judgeReply(ExchangeRecord &record);

// CRC-16/MODBUS over all but the last two bytes, which must hold it low byte first.
bool crcChecks(const QByteArray &frame);

// Plain English name of a verdict, for logs and the command-line tool.
QString verdictName(ReplyVerdict verdict);

// The function code of request with its high bit set: a Modbus exception, five bytes long.
bool isExceptionReply(const QByteArray &request, const QByteArray &reply);
// Bytes of the reply once these have come: five for an exception, else awaited.
int replyEnd(int awaited, const QByteArray &request, const QByteArray &reply);

} // namespace rtu
