// SPDX-License-Identifier: GPL-3.0-or-later
#include "modbus/replycheck.h"

#include "modbus/framecodec.h"
#include "modbus/requesttable.h"

namespace rtu {

namespace {

// Judges a reply against the request it answers and names the verdict. The checks run from address
// through function and length to CRC and content, and the first that fails decides, so later ones
// can rely on the earlier. Bytes past the end of an array read as 0, which lets short input pass
// through without a bounds check at each use.
quint8 at(const QByteArray &bytes, int i)
{
    return i < bytes.size() ? quint8(bytes[i]) : 0;
}

} // namespace

int expectedReplyLength(RequestKind kind, const QByteArray &request)
{
    // The length depends on the byte at offset 5, so a request under six bytes gives 0.
    return request.size() < 6 ? 0 : replyLength(kind, at(request, 5));
}

bool crcChecks(const QByteArray &frame)
{
    if (frame.size() < 3)
        return false;
    // The CRC covers all but the last two bytes: in an 8-byte frame j is 5, and offsets 6 and 7
    // are compared.
    const Crc crc = Crc16(frame, qint16(frame.size() - 3));
    return at(frame, frame.size() - 2) == crc.CrcLow && at(frame, frame.size() - 1) == crc.CrcHigh;
}

ReplyCheck checkReply(RequestKind kind, const QByteArray &request, const QByteArray &reply, Framing framing)
{
    const bool crcOnWire = framing == Framing::Rtu;
    if (reply.isEmpty())
        return {ReplyVerdict::Missing};
    const bool anyAddress = at(request, 0) == WildcardAddress;
    if (!anyAddress && at(reply, 0) != at(request, 0))
        return {ReplyVerdict::WrongAddress};
    // An exception repeats the function code with the top bit set, 0x83 for 0x03. It has its own
    // length, so it must be sorted out before the function and length checks, which would reject
    // it.
    if (reply.size() >= 2 && at(reply, 1) == (at(request, 1) | 0x80)) {
        if (reply.size() < ExceptionReplyLength)
            return {ReplyVerdict::Short};
        if (reply.size() > ExceptionReplyLength)
            return {ReplyVerdict::Long};
        if (crcOnWire && !crcChecks(reply))
            return {ReplyVerdict::BadCrc};
        return {ReplyVerdict::Exception, at(reply, 2)};
    }
    if (reply.size() >= 2 && at(reply, 1) != at(request, 1))
        return {ReplyVerdict::WrongFunction};
    const int length = expectedReplyLength(kind, request);
    // A single byte from the right address skips both function checks and ends here; the floor of
    // 3 also holds when the expected length is 0.
    if (reply.size() < length || reply.size() < 3)
        return {ReplyVerdict::Short};
    if (reply.size() > length)
        return {ReplyVerdict::Long};
    if (crcOnWire && !crcChecks(reply))
        return {ReplyVerdict::BadCrc};
    if (!replyEchoes(kind, request, reply))
        return {ReplyVerdict::Mismatch};
    return {ReplyVerdict::Good};
}

void judgeReply(ExchangeRecord &record)
{
    const ReplyCheck check = checkReply(record.kind, record.request, record.reply, record.framing);
    record.verdict = check.verdict;
    record.exceptionCode = check.exceptionCode;
}

QString verdictName(ReplyVerdict verdict)
{
    switch (verdict) {
    case ReplyVerdict::Good: return QStringLiteral("ok");
    case ReplyVerdict::Missing: return QStringLiteral("no reply");
    case ReplyVerdict::Short: return QStringLiteral("short reply");
    case ReplyVerdict::Long: return QStringLiteral("reply too long");
    case ReplyVerdict::BadCrc: return QStringLiteral("bad CRC");
    case ReplyVerdict::Exception: return QStringLiteral("Modbus exception");
    case ReplyVerdict::WrongAddress: return QStringLiteral("reply from another address");
    case ReplyVerdict::WrongFunction: return QStringLiteral("reply of another function");
    case ReplyVerdict::Mismatch: return QStringLiteral("reply does not match the request");
    case ReplyVerdict::Doubtful: return QStringLiteral("replies out of step");
    }
    return {};
}

bool isExceptionReply(const QByteArray &request, const QByteArray &reply)
{
    return reply.size() >= 2 && request.size() >= 2 && quint8(reply[1]) == (quint8(request[1]) | 0x80);
}

int replyEnd(int awaited, const QByteArray &request, const QByteArray &reply)
{
    // An exception ends sooner or later than the awaited reply, so the end can be told only once
    // the function byte is in; until then the awaited length stands.
    return isExceptionReply(request, reply) ? ExceptionReplyLength : awaited;
}

} // namespace rtu
