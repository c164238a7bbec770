// SPDX-License-Identifier: GPL-3.0-or-later
#include "modbus/replycheck.h"

#include "modbus/framecodec.h"
#include "modbus/requesttable.h"

namespace rtu {

namespace {

quint8 at(const QByteArray &bytes, int i)
{
    return i < bytes.size() ? quint8(bytes[i]) : 0;
}

} // namespace

int expectedReplyLength(RequestKind kind, const QByteArray &request)
{
    return request.size() < 6 ? 0 : replyLength(kind, at(request, 5));
}

bool crcChecks(const QByteArray &frame)
{
    if (frame.size() < 3)
        return false;
    const Crc crc = Crc16(frame, qint16(frame.size() - 3));
    return at(frame, frame.size() - 2) == crc.CrcLow && at(frame, frame.size() - 1) == crc.CrcHigh;
}

ReplyCheck checkReply(RequestKind kind, const QByteArray &request, const QByteArray &reply)
{
    if (reply.isEmpty())
        return {ReplyFault::Missing};
    const bool anyAddress = at(request, 0) == WildcardAddress;
    if (!anyAddress && at(reply, 0) != at(request, 0))
        return {ReplyFault::WrongAddress};
    if (reply.size() >= 2 && at(reply, 1) == (at(request, 1) | 0x80)) {
        if (reply.size() < ExceptionReplyLength)
            return {ReplyFault::Short};
        if (reply.size() > ExceptionReplyLength)
            return {ReplyFault::Long};
        if (!crcChecks(reply))
            return {ReplyFault::BadCrc};
        return {ReplyFault::Exception, at(reply, 2)};
    }
    if (reply.size() >= 2 && at(reply, 1) != at(request, 1))
        return {ReplyFault::WrongFunction};
    const int length = expectedReplyLength(kind, request);
    if (reply.size() < length || reply.size() < 3)
        return {ReplyFault::Short};
    if (reply.size() > length)
        return {ReplyFault::Long};
    if (!crcChecks(reply))
        return {ReplyFault::BadCrc};
    if (!replyEchoes(kind, request, reply))
        return {ReplyFault::WrongCount};
    return {ReplyFault::None};
}

QString faultName(ReplyFault fault)
{
    switch (fault) {
    case ReplyFault::None: return QStringLiteral("ok");
    case ReplyFault::Missing: return QStringLiteral("no reply");
    case ReplyFault::Short: return QStringLiteral("short reply");
    case ReplyFault::Long: return QStringLiteral("reply too long");
    case ReplyFault::BadCrc: return QStringLiteral("bad CRC");
    case ReplyFault::Exception: return QStringLiteral("Modbus exception");
    case ReplyFault::WrongAddress: return QStringLiteral("reply from another address");
    case ReplyFault::WrongFunction: return QStringLiteral("reply of another function");
    case ReplyFault::WrongCount: return QStringLiteral("reply does not match the request");
    case ReplyFault::OutOfStep: return QStringLiteral("replies out of step");
    }
    return {};
}

} // namespace rtu
