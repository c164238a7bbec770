// SPDX-License-Identifier: GPL-3.0-or-later
#include "monitor/framemeaning.h"

#include "acquisition/readings.h"
#include "modbus/framecodec.h"
#include "modbus/replycheck.h"
#include "modbus/requesttable.h"
#include "serials/serialframes.h"

#include <QCoreApplication>
#include <QStringList>

namespace app {

namespace {

using rtu::RequestKind;

// The monitor's words, translated in one context; the Chinese is the source text.
struct Text {
    // Gives the struct a static tr() bound to the context "TrafficMeaning", so the free functions
    // below can translate. Renaming the context would detach the existing translations from their
    // source texts.
    Q_DECLARE_TR_FUNCTIONS(TrafficMeaning)
};

QString unknown()
{
    return Text::tr("未知");
}

// A byte past the end reads as 0, which looks the same as a real 0x00. Code that must tell the two
// apart has to check the frame's size first.
quint8 at(const QByteArray &bytes, int i)
{
    return i >= 0 && i < bytes.size() ? quint8(bytes[i]) : 0;
}

// The eight bytes from offset as the tool writes a serial number: "28 FF 12 34 56 78 9A BC".
QString serialAt(const QByteArray &bytes, int offset, int count = 8)
{
    QStringList parts;
    for (int i = offset; i < offset + count && i < bytes.size(); ++i)
        parts << rtu::FormatHex(at(bytes, i));
    return parts.join(QLatin1Char(' '));
}

// Function 4 is the one the tool sends unless the operator changes it; another is named.
QString registerRequest(bool tenChannel, const QByteArray &f)
{
    // The channel is the high byte of the register address (offset 2) and the start its low byte
    // (offset 3); offset 5 is the low byte of the count. So 02 04 04 01 00 02 reads as address 2,
    // channel 4, start 1, count 2.
    if (at(f, 1) == rtu::ReadInputRegisters) {
        const QString text = tenChannel ? Text::tr("十通道读 地址 %1 通道 %2 起始 %3 数量 %4")
                                        : Text::tr("读寄存器 地址 %1 通道 %2 起始 %3 数量 %4");
        return text.arg(at(f, 0)).arg(at(f, 2)).arg(at(f, 3)).arg(at(f, 5));
    }
    const QString text = tenChannel ? Text::tr("十通道读 地址 %1 功能码 %2 通道 %3 起始 %4 数量 %5")
                                    : Text::tr("读寄存器 地址 %1 功能码 %2 通道 %3 起始 %4 数量 %5");
    return text.arg(at(f, 0)).arg(rtu::FormatHex(at(f, 1))).arg(at(f, 2)).arg(at(f, 3)).arg(at(f, 5));
}

QString serialReadRequest(const QByteArray &f)
{
    // The sub-function sits at offset 2, so the channel moves to offset 3. The frame names no
    // first position: the read starts at position 1, and a count of 1 is worded as that position,
    // not as a range.
    const int count = at(f, 5);
    if (count == 0)
        return Text::tr("读序列号 地址 %1 通道 %2 数量 0").arg(at(f, 0)).arg(at(f, 3));
    if (count == 1)
        return Text::tr("读序列号 地址 %1 通道 %2 位置 1").arg(at(f, 0)).arg(at(f, 3));
    return Text::tr("读序列号 地址 %1 通道 %2 位置 1 至 %3").arg(at(f, 0)).arg(at(f, 3)).arg(count);
}

// A register as the module means it: hundredths of a degree, 0xFFFF an absent sensor.
QString registerValue(quint16 r)
{
    if (r == acquisition::AbsentSensor)
        return Text::tr("无");
    return acquisition::temperatureText(acquisition::hundredths(r));
}

// Decoders of a reply that has exactly the awaited length, answers its request's address and
// function and repeats what its kind repeats of the request.
QString registerReply(bool tenChannel, const QByteArray &q, const QByteArray &r)
{
    const int count = at(q, 5);
    QStringList values;
    // Registers follow the byte count, two bytes each, high byte first. Register 1 is at offsets 5
    // and 6: 0A 28 there gives 0x0A28, or 2600.
    for (int k = 0; k < count; ++k)
        values << registerValue(quint16(at(r, 3 + 2 * k) << 8 | at(r, 4 + 2 * k)));
    // The reply does not name its channel: it is the request's.
    const QString text = (tenChannel ? Text::tr("十通道读应答 地址 %1 通道 %2 数量 %3")
                                     : Text::tr("读寄存器应答 地址 %1 通道 %2 数量 %3"))
                             .arg(at(r, 0)).arg(at(q, 2)).arg(count);
    return count ? text + QStringLiteral(": ") + values.join(QLatin1Char(' ')) : text;
}

QString serialReadReply(const QByteArray &q, const QByteArray &r)
{
    const int count = at(q, 5);
    QStringList positions;
    // Eight bytes a position, from offset 3. For a count of 2, position 2 takes offsets 11 to 18
    // and the CRC follows at 19 and 20, 21 bytes in all.
    for (int p = 1; p <= count; ++p)
        positions << Text::tr("位置 %1: %2").arg(p).arg(serialAt(r, 3 + 8 * (p - 1)));
    if (count == 0)
        return Text::tr("读序列号应答 通道 %1 数量 0").arg(at(q, 3));
    return Text::tr("读序列号应答 通道 %1 %2").arg(at(q, 3)).arg(positions.join(QStringLiteral("; ")));
}

QString serialWriteReply(const QByteArray &r)
{
    // The tool's own rule for a done write: 0x28 in any byte but the last.
    const bool done = serials::writeDone(rtu::stateText(r));
    // This reply carries no sub-function: channel and position stand at offsets 2 and 3, and the
    // stored number takes offsets 4 to 11, ahead of the CRC.
    return Text::tr("写序列号应答 通道 %1 位置 %2 存入 %3 %4")
        .arg(at(r, 2)).arg(at(r, 3)).arg(serialAt(r, 4))
        .arg(done ? Text::tr("写入成功") : Text::tr("写入未成功"));
}

// The reply has one byte per channel from offset 3 and does not number them; the numbers count up
// from the request's first channel. With first channel 3 and count 2, offsets 3 and 4 are the
// finds on channels 3 and 4.
QString searchReply(const QByteArray &q, const QByteArray &r)
{
    QStringList channels;
    for (int i = 0; i < at(q, 5); ++i)
        channels << Text::tr("通道 %1: %2 个").arg(at(q, 3) + i).arg(at(r, 3 + i));
    if (channels.isEmpty())
        return Text::tr("自动搜索应答 数量 0");
    return Text::tr("自动搜索应答 %1").arg(channels.join(QStringLiteral("; ")));
}

// "" when the reply does not repeat what its kind repeats of the request.
QString decodeReply(RequestKind kind, const QByteArray &q, const QByteArray &r)
{
    // This has to come before the decoders, which take the layout for granted. A read of 2
    // registers awaits 9 bytes, so its byte count must be 9 - 5 = 4; another value ends here.
    if (!rtu::replyEchoes(kind, q, r))
        return {};
    switch (kind) {
    case RequestKind::RegisterRead: return registerReply(false, q, r);
    case RequestKind::ChannelRead: return registerReply(true, q, r);
    case RequestKind::SerialRead: return serialReadReply(q, r);
    case RequestKind::SerialWrite: return serialWriteReply(r);
    case RequestKind::ReadIn: return Text::tr("手动读入应答 序列号 %1").arg(serialAt(r, 3));
    case RequestKind::Search: return searchReply(q, r);
    case RequestKind::AddressRead: return Text::tr("读地址应答 地址 %1").arg(at(r, 3));
    // The echo check has found the first six bytes equal to the request's, so offset 0 is the
    // address written to and offset 5 the new one.
    case RequestKind::AddressChange: return Text::tr("修改地址应答 %1 改为 %2").arg(at(r, 0)).arg(at(r, 5));
    case RequestKind::None: break;
    }
    return {};
}

// Recognises an exception by its function byte: a request with 0x04 is refused with 0x84. Bytes
// beyond the five are tolerated and the address is not compared. The size test on the request
// keeps a missing function byte, read as 0, from matching 0x80.
bool isExceptionShape(const QByteArray &q, const QByteArray &r)
{
    return r.size() >= rtu::ExceptionReplyLength && q.size() >= 2
        && at(r, 1) == (at(q, 1) | 0x80);
}

QString good()
{
    return Text::tr("正确");
}

QString badCrc()
{
    return Text::tr("错误");
}

QString doubtful()
{
    return Text::tr("存疑");
}

QString exceptionText(quint8 code)
{
    // A code without a name, such as 0x07, still shows its number, followed by the word for
    // unknown.
    const QString name = exceptionName(code);
    return Text::tr("异常 %1 %2").arg(rtu::FormatHex(code), name.isEmpty() ? unknown() : name);
}

// An awaited length of 0 in the record means none was set, so it is worked out from the request.
// The result can still be 0 when the request is too short to say.
int awaitedOf(const rtu::ExchangeRecord &record)
{
    return record.awaited > 0 ? record.awaited : rtu::expectedReplyLength(record.kind, record.request);
}

// Decodes from the bytes alone, without looking at the verdict, so a reply with a bad CRC or
// surplus bytes still shows what it seems to say. The exception test goes first, because an
// exception's function byte would fail the comparison with the request's below.
QString completeReply(const rtu::ExchangeRecord &record)
{
    const QByteArray &q = record.request;
    const QByteArray &r = record.reply;
    if (isExceptionShape(q, r))
        return exceptionText(at(r, 2));
    // A request that does not fit its recorded kind counts as None, since the decoders take
    // channel and count from fixed offsets of the request.
    const RequestKind kind = rtu::requestFits(record.kind, q) ? record.kind : RequestKind::None;
    const int awaited = awaitedOf(record);
    const bool addressFits = at(q, 0) == rtu::WildcardAddress || at(r, 0) == at(q, 0);
    // No kind has a reply shorter than 5 bytes, so a smaller awaited length, 0 included, means
    // there is nothing to decode against.
    if (kind == RequestKind::None || awaited < 5 || r.size() < awaited || !addressFits
        || at(r, 1) != at(q, 1))
        return unknown();
    // The cut gives the decoders exactly the awaited bytes; the surplus is only counted. If 13
    // bytes came where 9 were awaited, the 9 are decoded and 4 are reported as extra.
    const QString text = decodeReply(kind, q, r.left(awaited));
    if (text.isEmpty())
        return unknown();
    const int extra = int(r.size()) - awaited;
    return extra > 0 ? Text::tr("%1，另有 %2 字节").arg(text).arg(extra) : text;
}

} // namespace

RequestKind kindOfRequest(const QByteArray &frame)
{
    // These kinds have a function of their own and go before the register read, whose row fits any
    // frame of 8 bytes. ChannelRead is left out: its frame is built just like RegisterRead's, so
    // the bytes cannot tell them apart.
    for (RequestKind kind : {RequestKind::SerialRead, RequestKind::ReadIn, RequestKind::SerialWrite,
                             RequestKind::Search, RequestKind::AddressRead,
                             RequestKind::AddressChange}) {
        if (rtu::requestFits(kind, frame))
            return kind;
    }
    const quint8 function = at(frame, 1);
    // For this kind the fit proves only the size, so the function is checked here as well.
    if (rtu::requestFits(RequestKind::RegisterRead, frame)
        && (function == rtu::ReadHoldingRegisters || function == rtu::ReadInputRegisters))
        return RequestKind::RegisterRead;
    return RequestKind::None;
}

QString requestMeaning(RequestKind kind, const QByteArray &f)
{
    // Only None is guessed from the bytes. A named kind is kept, which is how a ten-channel read
    // gets its own wording. If the guess is None too, the fit below fails and the text is the one
    // for unknown.
    if (kind == RequestKind::None)
        kind = kindOfRequest(f);
    if (!rtu::requestFits(kind, f))
        return unknown();
    switch (kind) {
    case RequestKind::RegisterRead: return registerRequest(false, f);
    case RequestKind::ChannelRead: return registerRequest(true, f);
    case RequestKind::SerialRead: return serialReadRequest(f);
    case RequestKind::SerialWrite:
        // The module takes seven bytes and completes the eighth itself.
        return Text::tr("写序列号 地址 %1 通道 %2 位置 %3 序列号 %4")
            .arg(at(f, 0)).arg(at(f, 3)).arg(at(f, 4)).arg(serialAt(f, 5, 7));
    case RequestKind::ReadIn:
        return Text::tr("手动读入 地址 %1 通道 %2 位置 %3").arg(at(f, 0)).arg(at(f, 3)).arg(at(f, 4));
    case RequestKind::Search:
        return Text::tr("自动搜索 地址 %1 通道 %2 通道数 %3").arg(at(f, 0)).arg(at(f, 3)).arg(at(f, 5));
    case RequestKind::AddressRead:
        return at(f, 0) == rtu::WildcardAddress ? Text::tr("读地址 通配地址 250")
                                                : Text::tr("读地址 地址 %1").arg(at(f, 0));
    case RequestKind::AddressChange:
        return Text::tr("修改地址 %1 改为 %2").arg(at(f, 0)).arg(at(f, 5));
    case RequestKind::None: break;
    }
    return unknown();
}

bool requestCrcChecks(const QByteArray &frame)
{
    if (rtu::crcChecks(frame))
        return true;
    // The second try drops one trailing 0x00. More than three bytes are required so that at least
    // one byte is left ahead of the two of the CRC.
    return frame.size() > 3 && frame.endsWith('\0') && rtu::crcChecks(frame.chopped(1));
}

QString replyMeaning(const rtu::ExchangeRecord &record)
{
    const QByteArray &q = record.request;
    const QByteArray &r = record.reply;
    // Verdicts that settle the wording return here; the others go on to completeReply, which reads
    // the bytes.
    switch (record.verdict) {
    case rtu::ReplyVerdict::Missing:
        return Text::tr("未收到应答 (应为 %1 字节)").arg(awaitedOf(record));
    case rtu::ReplyVerdict::Short:
        return Text::tr("应答不完整 (收到 %1 字节，应为 %2)").arg(r.size()).arg(awaitedOf(record));
    case rtu::ReplyVerdict::Exception:
        return exceptionText(record.exceptionCode);
    case rtu::ReplyVerdict::WrongAddress:
        // Without a function byte in the request the comparison would mean little; completeReply
        // then gives the word for unknown.
        if (q.size() < 2)
            break;
        return Text::tr("来自地址 %1 的应答，请求的是地址 %2").arg(at(r, 0)).arg(at(q, 0));
    case rtu::ReplyVerdict::WrongFunction:
        return Text::tr("功能码 %1 的应答，请求的是 %2").arg(rtu::FormatHex(at(r, 1)), rtu::FormatHex(at(q, 1)));
    case rtu::ReplyVerdict::Good:
    case rtu::ReplyVerdict::BadCrc:
    case rtu::ReplyVerdict::Mismatch:
    case rtu::ReplyVerdict::Long:
    case rtu::ReplyVerdict::Doubtful:
        break;
    }
    return completeReply(record);
}

QString verdictText(const rtu::ExchangeRecord &record)
{
    switch (record.verdict) {
    case rtu::ReplyVerdict::Good: return good();
    case rtu::ReplyVerdict::BadCrc: return badCrc();
    case rtu::ReplyVerdict::Short:
        return Text::tr("不完整 %1/%2").arg(record.reply.size()).arg(awaitedOf(record));
    case rtu::ReplyVerdict::Missing: return Text::tr("无应答");
    case rtu::ReplyVerdict::Exception: return Text::tr("异常");
    case rtu::ReplyVerdict::WrongAddress: return Text::tr("地址不符");
    case rtu::ReplyVerdict::WrongFunction: return Text::tr("功能码不符");
    case rtu::ReplyVerdict::Mismatch: return Text::tr("与请求不符");
    // Received less awaited: 13 bytes where 9 were due gives 4.
    case rtu::ReplyVerdict::Long: return Text::tr("多 %1 字节").arg(record.reply.size() - awaitedOf(record));
    case rtu::ReplyVerdict::Doubtful: return doubtful();
    }
    return {};
}

QString requestVerdictText(const QByteArray &frame)
{
    return requestCrcChecks(frame) ? good() : badCrc();
}

QString strayMeaning(const rtu::TrafficChunk &chunk)
{
    // A nonzero doubts is the id of the exchange these bytes cast doubt on, and it takes
    // precedence over the extra flag.
    if (chunk.doubts != 0)
        return Text::tr("应答之后又收到数据，上一应答存疑");
    if (chunk.extra)
        return Text::tr("多余 (等待已结束，不属于任何请求)");
    return Text::tr("未知 (没有等待应答的请求)");
}

QString strayGatewayMeaning()
{
    return Text::tr("不属于当前请求的 Modbus TCP 应答 (事务号或单元号不符)");
}

QString gatewayNote(const QByteArray &frame)
{
    // Ending in 0x00 is not enough, as an ordinary request's CRC may have a zero high byte. The
    // rest must also check as a whole frame without that byte.
    const bool trailer = frame.size() > 3 && frame.endsWith('\0') && rtu::crcChecks(frame.chopped(1));
    return trailer ? Text::tr("（转换网关不传末尾的 0x00，需要它的模块请用 tcp:// 连接）") : QString();
}

QString strayVerdictText(const rtu::TrafficChunk &chunk)
{
    // The extra flag is not consulted: whatever doubts no exchange is called surplus, even where
    // strayMeaning words it as unknown.
    return chunk.doubts != 0 ? doubtful() : Text::tr("多余");
}

QString exceptionName(quint8 code)
{
    // The exception codes of the Modbus Application Protocol, section 7.
    switch (code) {
    case 0x01: return Text::tr("非法功能");
    case 0x02: return Text::tr("非法数据地址");
    case 0x03: return Text::tr("非法数据值");
    case 0x04: return Text::tr("从站设备故障");
    case 0x05: return Text::tr("确认");
    case 0x06: return Text::tr("从站设备忙");
    case 0x08: return Text::tr("存储奇偶性差错");
    case 0x0A: return Text::tr("网关路径不可用");
    case 0x0B: return Text::tr("网关目标设备响应失败");
    // Codes outside the list, 0x07 and 0x09 among them, give an empty string, which exceptionText
    // replaces.
    default: return {};
    }
}

} // namespace app
