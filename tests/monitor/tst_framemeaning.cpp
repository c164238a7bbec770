// SPDX-License-Identifier: GPL-3.0-or-later
// The traffic monitor's words for frames: each request the tool sends, its good reply, replies
// with a bad CRC, short, missing, exceptions, and bytes that fit nothing. The frames are made
// by hand; their CRCs come from a separate CRC-16/MODBUS routine, not from the code under test.

#include "monitor/framemeaning.h"
#include "modbus/replycheck.h"
#include "mscomm/road.h"

#include <QTest>

using namespace Qt::StringLiterals;
using rtu::ReplyVerdict;
using rtu::RequestKind;

// Checks the Chinese texts shown for requests, replies and stray bytes. Request rows go straight
// from frame to text; reply rows first pass through the length calculation and judgeReply(), so
// the texts are tested on verdicts reached the normal way. Meaning and verdict are separate texts:
// a frame with a bad CRC is still described, and a frame that cannot be described may still have a
// good CRC. The last test cuts frames at every length to show that some text always comes back.
Q_DECLARE_METATYPE(rtu::RequestKind)
Q_DECLARE_METATYPE(rtu::ReplyVerdict)

namespace {

// fromHex() skips the spaces between the bytes, and an empty text gives an empty frame.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text));
}

} // namespace

class TestFrameMeaning : public QObject {
    Q_OBJECT
private slots:
    void requests_data();
    void requests();
    void replies_data();
    void replies();
    void exceptionNames();
    void strays();
    void neverReadsPastTheEnd();
};

void TestFrameMeaning::requests_data()
{
    QTest::addColumn<RequestKind>("kind");
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QString>("meaning");
    QTest::addColumn<QString>("verdict");
    // Rows expect the verdict for a correct CRC unless they name another one.
    const auto row = [](const char *name, RequestKind kind, const char *frame, const QString &meaning,
                        const QString &verdict = u"正确"_s) {
        QTest::newRow(name) << kind << hex(frame) << meaning << verdict;
    };
    // After address and function come channel, start and a two-byte count: 04, 01, 00 02 read as
    // channel 4, start 1, count 2.
    row("020404010002 register read", RequestKind::RegisterRead, "02 04 04 01 00 02 21 08",
        u"读寄存器 地址 2 通道 4 起始 1 数量 2"_s);
    // A function other than 04 is spelled out in the text. The count 00 0A is 10.
    row("01030000000A function 03", RequestKind::RegisterRead, "01 03 00 00 00 0A C5 CD",
        u"读寄存器 地址 1 功能码 03 通道 0 起始 0 数量 10"_s);
    row("010403010010 ten-channel read", RequestKind::ChannelRead, "01 04 03 01 00 10 A0 42",
        u"十通道读 地址 1 通道 3 起始 1 数量 16"_s);
    // The text gives a range of positions: start 1 and count 0x10 make 1 to 16.
    row("012202010010 serial read", RequestKind::SerialRead, "01 22 02 01 00 10 A8 79",
        u"读序列号 地址 1 通道 1 位置 1 至 16"_s);
    // A count of 0 has no last position, so the text states the count instead of a range.
    row("012202030000 serial read of none", RequestKind::SerialRead, "01 22 02 03 00 00 08 75",
        u"读序列号 地址 1 通道 3 数量 0"_s);
    // Seven serial bytes are shown. The CRC follows them, and the trailing 00 lies outside it.
    row("01220C0101 serial write", RequestKind::SerialWrite,
        "01 22 0C 01 01 28 FF 12 34 56 78 9A 7D 9F 00",
        u"写序列号 地址 1 通道 1 位置 1 序列号 28 FF 12 34 56 78 9A"_s);
    row("012201010104 read-in", RequestKind::ReadIn, "01 22 01 01 01 04 A9 A2",
        u"手动读入 地址 1 通道 1 位置 1"_s);
    row("01060C010103 search", RequestKind::Search, "01 06 0C 01 01 03 9A CB 00",
        u"自动搜索 地址 1 通道 1 通道数 3"_s);
    row("FA2502000001 address read", RequestKind::AddressRead, "FA 25 02 00 00 01 99 FE",
        u"读地址 通配地址 250"_s);
    row("01060B000002 address change", RequestKind::AddressChange, "01 06 0B 00 00 02 0A 2F",
        u"修改地址 1 改为 2"_s);
    // Without a kind from the sender, the bytes alone have to identify the request.
    row("kind from the bytes", RequestKind::None, "01 22 01 01 01 04 A9 A2",
        u"手动读入 地址 1 通道 1 位置 1"_s);
    // The last byte is 09 where the right CRC has 08. The fields are still described, and only the
    // verdict changes.
    row("bad CRC", RequestKind::RegisterRead, "02 04 04 01 00 02 21 09",
        u"读寄存器 地址 2 通道 4 起始 1 数量 2"_s, u"错误"_s);
    // The given kind does not fit the bytes, so the meaning is unknown rather than a description
    // under another kind. The CRC is right, so the verdict stays correct.
    row("bytes of another kind", RequestKind::SerialRead, "02 04 04 01 00 02 21 08", u"未知"_s);
    row("function the tool never sends", RequestKind::None, "01 10 00 00 00 01 00 00", u"未知"_s,
        u"错误"_s);
    // The frame has 8 bytes where a search has 9, and size is part of recognising a kind. The CRC
    // over the first six bytes still holds.
    row("search without its trailing byte", RequestKind::Search, "01 06 0C 01 01 03 9A CB",
        u"未知"_s);
    row("empty", RequestKind::None, "", u"未知"_s, u"错误"_s);
}

void TestFrameMeaning::requests()
{
    QFETCH(RequestKind, kind);
    QFETCH(QByteArray, frame);
    QFETCH(QString, meaning);
    QFETCH(QString, verdict);
    QCOMPARE(app::requestMeaning(kind, frame), meaning);
    // The verdict takes only the frame: it depends on the CRC and not on the kind.
    QCOMPARE(app::requestVerdictText(frame), verdict);
}

void TestFrameMeaning::replies_data()
{
    QTest::addColumn<RequestKind>("kind");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<ReplyVerdict>("verdict");
    QTest::addColumn<QString>("meaning");
    QTest::addColumn<QString>("verdictText");
    const auto row = [](const char *name, RequestKind kind, const char *request, const char *reply,
                        ReplyVerdict verdict, const QString &meaning, const QString &text) {
        QTest::newRow(name) << kind << hex(request) << hex(reply) << verdict << meaning << text;
    };
    // Asks address 2, channel 4, for two registers. The reply does not repeat the channel, so the
    // text has to take it from here.
    const char *read = "02 04 04 01 00 02 21 08";
    // Registers are signed hundredths: 09 C5 is 2501, shown as 25.01, and FC 18 is -1000, shown as
    // -10.00.
    row("0204040409C5FC18 register reply", RequestKind::RegisterRead, read,
        "02 04 04 09 C5 FC 18 9A 2F", ReplyVerdict::Good,
        u"读寄存器应答 地址 2 通道 4 数量 2: 25.01 -10.00"_s, u"正确"_s);
    // FF FF marks an absent sensor and must not be shown as -0.01; 0A 28 is 2600, so 26.00. The
    // request's own CRC is left at zero, which does not affect the verdict on the reply.
    row("01040404FFFF0A28 absent sensor", RequestKind::ChannelRead, "01 04 03 01 00 02 00 00",
        "01 04 04 FF FF 0A 28 FD 1E", ReplyVerdict::Good,
        u"十通道读应答 地址 1 通道 3 数量 2: 无 26.00"_s, u"正确"_s);
    // The values are still decoded when the CRC is wrong, so the verdict column is the only sign
    // not to rely on them.
    row("register reply, bad CRC", RequestKind::RegisterRead, read, "02 04 04 09 C5 FC 18 9B 2F",
        ReplyVerdict::BadCrc, u"读寄存器应答 地址 2 通道 4 数量 2: 25.01 -10.00"_s, u"错误"_s);
    // No values are shown from a cut reply, only the bytes received and awaited: 4 of 9.
    row("register reply, short", RequestKind::RegisterRead, read, "02 04 04 09",
        ReplyVerdict::Short, u"应答不完整 (收到 4 字节，应为 9)"_s, u"不完整 4/9"_s);
    row("register reply, missing", RequestKind::RegisterRead, read, "", ReplyVerdict::Missing,
        u"未收到应答 (应为 9 字节)"_s, u"无应答"_s);
    row("018402 exception", RequestKind::RegisterRead, "01 04 0B 01 00 10 A2 22",
        "01 84 02 C2 C1", ReplyVerdict::Exception, u"异常 02 非法数据地址"_s, u"异常"_s);
    // The exception is still named although its CRC fails, but the verdict is then the CRC error
    // and not the exception.
    row("exception, bad CRC", RequestKind::RegisterRead, "01 04 0B 01 00 10 A2 22",
        "01 84 02 C2 C0", ReplyVerdict::BadCrc, u"异常 02 非法数据地址"_s, u"错误"_s);
    // A2 is function 22 with its top bit set. A code without a name is shown in hex and called
    // unknown.
    row("01A20C exception code without a name", RequestKind::SerialRead, "01 22 02 01 00 10 A8 79",
        "01 A2 0C 59 65", ReplyVerdict::Exception, u"异常 0C 未知"_s, u"异常"_s);
    row("reply from another address", RequestKind::RegisterRead, read,
        "03 04 04 09 C5 FC 18 8A EF", ReplyVerdict::WrongAddress, u"来自地址 3 的应答，请求的是地址 2"_s,
        u"地址不符"_s);
    row("reply of another function", RequestKind::RegisterRead, read,
        "02 03 04 09 C5 FC 18 9A 2F", ReplyVerdict::WrongFunction, u"功能码 03 的应答，请求的是 04"_s,
        u"功能码不符"_s);
    // The reply is 13 bytes where 9 were awaited. The first 9 are decoded as usual and the other 4
    // are only counted.
    row("register reply with four bytes after it", RequestKind::RegisterRead, read,
        "02 04 04 09 C5 FC 18 9A 2F 01 02 03 04", ReplyVerdict::Long,
        u"读寄存器应答 地址 2 通道 4 数量 2: 25.01 -10.00，另有 4 字节"_s, u"多 4 字节"_s);
    // The count byte says 6 but four data bytes follow. The total of 9 and the CRC are right, so
    // this is a mismatch, and no values are read on the strength of a wrong count.
    row("reply with the wrong byte count", RequestKind::RegisterRead, read,
        "02 04 06 09 C5 FC 18 E3 EF", ReplyVerdict::Mismatch, u"未知"_s, u"与请求不符"_s);
    // Two groups of 8 bytes follow the header, and the text numbers them by position starting from
    // the one requested.
    row("serial read reply", RequestKind::SerialRead, "01 22 02 01 00 02 28 74",
        "01 22 02 28 FF 12 34 56 78 9A BC 28 4E FA 18 23 50 92 ED DF 5B", ReplyVerdict::Good,
        u"读序列号应答 通道 1 位置 1: 28 FF 12 34 56 78 9A BC; 位置 2: 28 4E FA 18 23 50 92 ED"_s,
        u"正确"_s);
    row("serial read reply of none", RequestKind::SerialRead, "01 22 02 03 00 00 08 75",
        "01 22 02 B9 61", ReplyVerdict::Good, u"读序列号应答 通道 3 数量 0"_s, u"正确"_s);
    const char *write = "01 22 0C 01 01 28 FF 12 34 56 78 9A 7D 9F 00";
    row("serial write reply, done", RequestKind::SerialWrite, write,
        "01 22 01 01 28 FF 12 34 56 78 9A BC 21 6B", ReplyVerdict::Good,
        u"写序列号应答 通道 1 位置 1 存入 28 FF 12 34 56 78 9A BC 写入成功"_s, u"正确"_s);
    // The frame is valid and the verdict Good, yet the module reports a serial number starting
    // with 10 where 28 was sent. Whether the write succeeded is therefore told by the meaning, not
    // by the verdict.
    row("serial write reply, not done", RequestKind::SerialWrite, write,
        "01 22 01 01 10 FF 12 34 56 78 9A BC 23 D9", ReplyVerdict::Good,
        u"写序列号应答 通道 1 位置 1 存入 10 FF 12 34 56 78 9A BC 写入未成功"_s, u"正确"_s);
    row("read-in reply", RequestKind::ReadIn, "01 22 01 01 01 04 A9 A2",
        "01 22 01 28 FF 12 34 56 78 9A BC EB AF", ReplyVerdict::Good,
        u"手动读入应答 序列号 28 FF 12 34 56 78 9A BC"_s, u"正确"_s);
    // One count per channel, starting at the requested channel: 10 10 00 are 16, 16 and 0.
    row("search reply", RequestKind::Search, "01 06 0C 01 01 03 9A CB 00",
        "01 06 0C 10 10 00 86 9F", ReplyVerdict::Good,
        u"自动搜索应答 通道 1: 16 个; 通道 2: 16 个; 通道 3: 0 个"_s, u"正确"_s);
    row("address read reply", RequestKind::AddressRead, "FA 25 02 00 00 01 99 FE",
        "05 25 02 05 00 41 9C", ReplyVerdict::Good, u"读地址应答 地址 5"_s, u"正确"_s);
    // Length and CRC are right, but the third byte is 03 instead of 02, so the address after it is
    // not trusted.
    row("address read reply of another layout", RequestKind::AddressRead,
        "FA 25 02 00 00 01 99 FE", "05 25 03 05 00 10 5C", ReplyVerdict::Mismatch, u"未知"_s,
        u"与请求不符"_s);
    row("address change echo", RequestKind::AddressChange, "01 06 0B 00 00 02 0A 2F",
        "01 06 0B 00 00 02 0A 2F", ReplyVerdict::Good, u"修改地址应答 1 改为 2"_s, u"正确"_s);
    row("echo with two bytes more", RequestKind::AddressChange, "01 06 0B 00 00 02 0A 2F",
        "01 06 0B 00 00 02 0A 2F 55 AA", ReplyVerdict::Long,
        u"修改地址应答 1 改为 2，另有 2 字节"_s, u"多 2 字节"_s);
    // With no kind and an empty request there is nothing to describe the bytes by, and the verdict
    // is WrongAddress.
    row("bytes that fit nothing", RequestKind::None, "", "13 37 00", ReplyVerdict::WrongAddress,
        u"未知"_s, u"地址不符"_s);
}

void TestFrameMeaning::replies()
{
    QFETCH(RequestKind, kind);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, reply);
    QFETCH(ReplyVerdict, verdict);
    QFETCH(QString, meaning);
    QFETCH(QString, verdictText);
    rtu::ExchangeRecord record;
    record.kind = kind;
    record.request = request;
    record.reply = reply;
    // Set before judging, as the road's own records carry it; the texts for short and missing
    // replies quote this number.
    record.awaited = rtu::expectedReplyLength(kind, request);
    // The verdict as the road gives it.
    rtu::judgeReply(record);
    QCOMPARE(record.verdict, verdict);
    QCOMPARE(app::replyMeaning(record), meaning);
    QCOMPARE(app::verdictText(record), verdictText);
}

// Bytes while no exchange was open: after a whole reply (doubtful), after the hold (extra), and
// late within the hold.
void TestFrameMeaning::strays()
{
    // A chunk with neither doubts nor extra set is described as data that no request was waiting
    // for.
    rtu::TrafficChunk chunk;
    chunk.bytes = hex("01 04 04");
    QCOMPARE(app::strayMeaning(chunk), u"未知 (没有等待应答的请求)"_s);
    QCOMPARE(app::strayVerdictText(chunk), u"多余"_s);
    // Any nonzero number here stands for an earlier exchange that these bytes cast doubt on; 0
    // means there is none.
    chunk.doubts = 7;
    QCOMPARE(app::strayMeaning(chunk), u"应答之后又收到数据，上一应答存疑"_s);
    QCOMPARE(app::strayVerdictText(chunk), u"存疑"_s);
    // Cleared first, so that the texts below can only come from the extra flag.
    chunk.doubts = 0;
    chunk.extra = true;
    QCOMPARE(app::strayMeaning(chunk), u"多余 (等待已结束，不属于任何请求)"_s);
    QCOMPARE(app::strayVerdictText(chunk), u"多余"_s);
    rtu::ExchangeRecord record;
    // Set by hand, since this checks only the wording of the verdict.
    record.verdict = rtu::ReplyVerdict::Doubtful;
    QCOMPARE(app::verdictText(record), u"存疑"_s);
}

void TestFrameMeaning::exceptionNames()
{
    // Modbus Application Protocol V1.1b3, section 7.
    const QList<QPair<int, QString>> names{
        {1, u"非法功能"_s}, {2, u"非法数据地址"_s}, {3, u"非法数据值"_s}, {4, u"从站设备故障"_s},
        {5, u"确认"_s}, {6, u"从站设备忙"_s}, {8, u"存储奇偶性差错"_s}, {0x0A, u"网关路径不可用"_s},
        {0x0B, u"网关目标设备响应失败"_s}, {0, QString()}, {7, QString()}, {0xFF, QString()}};
    // Codes without a name, such as 0, 7 and 0xFF, must give an empty string, which lets the
    // caller choose its own word for unknown.
    for (const auto &[code, name] : names)
        QCOMPARE(app::exceptionName(quint8(code)), name);
}

void TestFrameMeaning::neverReadsPastTheEnd()
{
    // Every cut of every request and reply of the table, under each kind: the words come from
    // the bytes that exist (the sanitizer build catches a read beyond them).
    const QByteArray frames[] = {
        hex("01 22 02 01 00 02 28 74"),
        hex("01 22 02 28 FF 12 34 56 78 9A BC 28 4E FA 18 23 50 92 ED DF 5B"),
        hex("01 06 0C 01 01 03 9A CB 00"), hex("01 06 0C 10 10 00 86 9F"),
        hex("01 22 0C 01 01 28 FF 12 34 56 78 9A 7D 9F 00"), hex("01 84 02 C2 C1")};
    const RequestKind kinds[] = {RequestKind::None, RequestKind::RegisterRead,
                                 RequestKind::ChannelRead, RequestKind::SerialRead,
                                 RequestKind::SerialWrite, RequestKind::ReadIn, RequestKind::Search,
                                 RequestKind::AddressRead, RequestKind::AddressChange};
    for (const QByteArray &request : frames) {
        for (const QByteArray &reply : frames) {
            for (RequestKind kind : kinds) {
                // The upper bound is included, so the uncut frame is tested too, and cut 0 gives
                // an empty request and reply. The six frames have 72 cuts in all, which makes 72 x
                // 6 requests x 9 kinds = 3888 records.
                for (int cut = 0; cut <= reply.size(); ++cut) {
                    rtu::ExchangeRecord record;
                    record.kind = kind;
                    // left() returns the whole request once cut exceeds its length, so a long
                    // reply also meets a complete request.
                    record.request = request.left(cut);
                    record.reply = reply.left(cut);
                    // The verdict is imposed instead of judged, so Good also meets cut and foreign
                    // replies. The texts must check lengths themselves and not take them from the
                    // verdict.
                    for (ReplyVerdict v : {ReplyVerdict::Good, ReplyVerdict::BadCrc,
                                           ReplyVerdict::Short, ReplyVerdict::Missing}) {
                        record.verdict = v;
                        QVERIFY(!app::replyMeaning(record).isEmpty());
                        QVERIFY(!app::verdictText(record).isEmpty());
                    }
                    QVERIFY(!app::requestMeaning(kind, request.left(cut)).isEmpty());
                }
            }
        }
    }
}

QTEST_GUILESS_MAIN(TestFrameMeaning)
#include "tst_framemeaning.moc"
