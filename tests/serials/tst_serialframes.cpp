// SPDX-License-Identifier: GPL-3.0-or-later
// Requests and reply texts of the serial-number operations. Expected frames are the module's
// documented examples; their CRCs were checked with an independent CRC-16/MODBUS routine.

#include "hex.h"
#include "modbus/framecodec.h"
#include "serials/serialframes.h"

#include <QTest>

using testsupport::hex;
using namespace serials;

namespace {

// A reply of the read with the given serial bytes after three header bytes and before a CRC
// that is never checked.
QByteArray readReply(const QByteArray &serialBytes)
{
    // The length is 3 + 8 × positions + 2, so two positions make 21 bytes. The zero CRC shows that
    // decoding doesn't depend on it.
    return hex("01 22 02") + serialBytes + hex("00 00");
}

// Fills each position with its own number, eight times over: two positions give eight bytes 01,
// then eight bytes 02.
QByteArray positionBytes(int positions)
{
    QByteArray bytes;
    for (int p = 1; p <= positions; ++p)
        bytes.append(QByteArray(8, char(p)));
    return bytes;
}

} // namespace

// Checks the pure functions behind the buttons: the bytes of a request, the reply length to wait
// for, and the text made from a reply. No port or window is involved, so replies are handed over
// as plain byte arrays, including short and empty ones.
class TestSerialFrames : public QObject {
    Q_OBJECT
private slots:
    void readRequest_data();
    void readRequest();
    void readReplyListing();
    void readReplyPositions_data();
    void readReplyPositions();
    void writeRequest_data();
    void writeRequest();
    void writeJudgement_data();
    void writeJudgement();
    void readIn();
    void search_data();
    void search();
    void serialBytes_data();
    void serialBytes();
};

// The expected reply length is 5 + 8 × count: 16 gives 133, 20 gives 165, and 0 still gives 5 for
// header and CRC. An empty frame means that the row checks only the sizes.
void TestSerialFrames::readRequest_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<int>("replyLength");
    QTest::newRow("0122020100 10A879") << 16 << hex("01 22 02 01 00 10 A8 79") << 133;
    QTest::newRow("0122020100 022874") << 2 << hex("01 22 02 01 00 02 28 74") << 21;
    QTest::newRow("20 positions") << 20 << QByteArray() << 165;
    QTest::newRow("0 positions") << 0 << QByteArray() << 5;
}

void TestSerialFrames::readRequest()
{
    QFETCH(int, count);
    QFETCH(QByteArray, frame);
    QFETCH(int, replyLength);
    const QByteArray request = readSerialsRequest(1, 1, quint8(count));
    QCOMPARE(request.size(), 8);
    if (!frame.isEmpty())
        QCOMPARE(request, frame);
    QCOMPARE(int(readSerialsReplyLength(quint8(count))), replyLength);
}

void TestSerialFrames::readReplyListing()
{
    const QByteArray reply = readReply(hex("28 FF 0A 0F 00 78 9A BC 01 02 03 04 05 06 07 08"));
    QCOMPARE(reply.size(), 21);
    const ReadListing read = decodeReadReply(reply);
    QCOMPARE(read.listing, QStringLiteral("01:   28 FF 0A 0F 00 78 9A BC\r\n"
                                          "02:   01 02 03 04 05 06 07 08\r\n"));
    // Six characters of "01:   " plus 23 for eight two-digit bytes with seven spaces between them.
    QCOMPARE(read.listing.section(QStringLiteral("\r\n"), 0, 0).size(), 29);
    QCOMPARE(read.lines, QStringList({QStringLiteral("28 FF 0A 0F 00 78 9A BC"),
                                      QStringLiteral("01 02 03 04 05 06 07 08")}));
    // Complete stands for 16 decoded positions, not for a reply that is as long as was asked: two
    // whole positions leave it false.
    QVERIFY(!read.complete);
}

void TestSerialFrames::readReplyPositions_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("lines");
    QTest::addColumn<bool>("complete");
    QTest::newRow("16 positions asked, all shown") << readReply(positionBytes(16)) << 16 << true;
    // A longer reply is cut to 16 lines and still counts as complete.
    QTest::newRow("20 positions asked, 16 shown") << readReply(positionBytes(20)) << 16 << true;
    QTest::newRow("0 positions: nothing") << readReply(QByteArray()) << 0 << false;
    // Six serial bytes and the two CRC bytes make eight, as many as a position needs. The expected
    // 2 lines show that the CRC must be taken off before positions are counted.
    QTest::newRow("position 3 cut by the CRC") << readReply(positionBytes(2) + hex("01 02 03 04 05 06"))
                                               << 2 << false;
    QTest::newRow("empty reply") << QByteArray() << 0 << false;
}

void TestSerialFrames::readReplyPositions()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, lines);
    QFETCH(bool, complete);
    const ReadListing read = decodeReadReply(reply);
    QCOMPARE(read.lines.size(), lines);
    QCOMPARE(read.listing.count(QStringLiteral("\r\n")), lines);
    QCOMPARE(read.complete, complete);
    // Each position's eight bytes hold its own number, so a shifted position shows.
    for (int p = 1; p <= lines; ++p)
        QCOMPARE(read.lines[p - 1], QStringList(8, rtu::FormatHex(quint8(p))).join(QLatin1Char(' ')));
}

// The frame has 15 bytes: five leading ones, the first seven serial bytes, two of CRC and a
// closing 00. The eighth serial byte isn't sent, so BC and 00 in its place give the same frame.
void TestSerialFrames::writeRequest_data()
{
    using Serial = std::array<quint8, 8>;
    QTest::addColumn<Serial>("serial");
    QTest::addColumn<QByteArray>("frame");
    QTest::newRow("01220C010128FF123456789A7D9F00")
        << Serial{0x28, 0xFF, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}
        << hex("01 22 0C 01 01 28 FF 12 34 56 78 9A 7D 9F 00");
    QTest::newRow("eighth byte changes nothing")
        << Serial{0x28, 0xFF, 0x12, 0x34, 0x56, 0x78, 0x9A, 0x00}
        << hex("01 22 0C 01 01 28 FF 12 34 56 78 9A 7D 9F 00");
    QTest::newRow("start-up boxes 01220C010140...741E00")
        << Serial{0x40, 0, 0, 0, 0, 0, 0, 0}
        << hex("01 22 0C 01 01 40 00 00 00 00 00 00 74 1E 00");
}

void TestSerialFrames::writeRequest()
{
    using Serial = std::array<quint8, 8>;
    QFETCH(Serial, serial);
    QFETCH(QByteArray, frame);
    QCOMPARE(writeSerialRequest(1, 1, 1, serial), frame);
}

// A write counts as done when 0x28 stands somewhere in the reply before its last byte. The text of
// a success pads the position to two digits and shows the reply from offset 3; the text of a
// failure shows the position as it was typed.
void TestSerialFrames::writeJudgement_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("position");
    QTest::addColumn<QString>("text");
    QTest::newRow("0x28 at offset 5, position 1")
        << hex("01 22 0C 01 01 28 FF 12 34 56 78 9A 7D 9F") << QStringLiteral("1")
        << QStringLiteral("成功写入01#序列号:01 01 28 FF 12 34 56 78 9A 7D 9F");
    QTest::newRow("0x28 inside, position 7")
        << hex("01 22 0C 28 07 00 00 00 00 00 00 00 00 00") << QStringLiteral("7")
        << QStringLiteral("成功写入07#序列号:28 07 00 00 00 00 00 00 00 00 00");
    // Here 0x28 stands at offset 2, so it decides the result although the text, which begins at
    // offset 3, doesn't show it.
    QTest::newRow("position 12 stays 12")
        << hex("01 22 28 01 0C 00 00 00 00 00 00 00 00 00") << QStringLiteral("12")
        << QStringLiteral("成功写入12#序列号:01 0C 00 00 00 00 00 00 00 00 00");
    // The number is 2^32 + 1 with a fraction. Going through a 32-bit integer would leave 1, so the
    // whole part has to be kept in a wider type.
    QTest::newRow("position beyond 32 bits shown whole")
        << hex("01 22 0C 01 01 28 FF 12 34 56 78 9A 7D 9F") << QStringLiteral("4294967297.5")
        << QStringLiteral("成功写入4294967297#序列号:01 01 28 FF 12 34 56 78 9A 7D 9F");
    QTest::newRow("0x28 only as the last byte")
        << hex("01 22 0C 01 01 00 00 00 00 00 00 00 00 28") << QStringLiteral("1")
        << QStringLiteral("写入1 #序列号失败或序列号不正确");
    QTest::newRow("no 0x28, position 7")
        << hex("01 22 0C 01 07 00 00 00 00 00 00 00 00 00") << QStringLiteral("7")
        << QStringLiteral("写入7 #序列号失败或序列号不正确");
    QTest::newRow("0x82 is not 0x28")
        << hex("01 82 0C 01 07 00 00 00 00 00 00 00 00 00") << QStringLiteral("01")
        << QStringLiteral("写入01 #序列号失败或序列号不正确");
    QTest::newRow("reply taken as empty") << QByteArray() << QStringLiteral("3")
                                          << QStringLiteral("写入3 #序列号失败或序列号不正确");
}

void TestSerialFrames::writeJudgement()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, position);
    QFETCH(QString, text);
    // The judgement works on the text form of the reply, so the test passes it through stateText
    // first, and an empty reply gives an empty text.
    QCOMPARE(writeResultText(position, rtu::stateText(reply)), text);
}

void TestSerialFrames::readIn()
{
    QCOMPARE(readInRequest(1, 1, 1), hex("01 22 01 01 01 04 A9 A2"));
    QCOMPARE(readInText(hex("01 22 01 28 FF 12 34 56 78 9A BC 00 00")),
             QStringLiteral("写入成功,序列号为： 28 FF 12 34 56 78 9A BC"));
    // Eleven bytes, three of header and eight of serial number, are enough even without a CRC.
    // With ten, the next check, there is no text at all.
    QCOMPARE(readInText(hex("01 22 01 0A 00 00 00 00 00 00 0F")),
             QStringLiteral("写入成功,序列号为： 0A 00 00 00 00 00 00 0F"));
    QCOMPARE(readInText(hex("01 22 01 0A 00 00 00 00 00 00")), std::nullopt);
    QCOMPARE(readInText(QByteArray()), std::nullopt);
}

// The reply length here is 5 + count, one byte for each, unlike the read with its eight bytes for
// each position.
void TestSerialFrames::search_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<int>("replyLength");
    QTest::newRow("01060C0101011B0A00") << 1 << hex("01 06 0C 01 01 01 1B 0A 00") << 6;
}

void TestSerialFrames::search()
{
    QFETCH(int, count);
    QFETCH(QByteArray, frame);
    QFETCH(int, replyLength);
    const QByteArray request = searchRequest(1, 1, quint8(count));
    QCOMPARE(request, frame);
    // The request has nine bytes but eight are shown: the closing 00 is sent and left out of the
    // text.
    QCOMPARE(rtu::commandText(request, SearchShownBytes), QStringLiteral("01 06 0C 01 01 01 1B 0A "));
    QCOMPARE(int(searchReplyLength(quint8(count))), replyLength);
}

// An entry needs at least eight fields divided by single spaces, each a hexadecimal number up to
// FF without prefix. One digit is enough, and text after the eighth field isn't looked at.
void TestSerialFrames::serialBytes_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("valid");
    QTest::newRow("eight bytes") << QStringLiteral("28 FF 12 34 56 78 9A BC") << true;
    QTest::newRow("lower case and one digit") << QStringLiteral("28 ff 1 34 56 78 9a bc") << true;
    QTest::newRow("a ninth field is not read") << QStringLiteral("28 FF 12 34 56 78 9A BC zz") << true;
    QTest::newRow("seven fields") << QStringLiteral("28 FF 12 34 56 78 9A") << false;
    QTest::newRow("empty entry") << QString() << false;
    QTest::newRow("two spaces leave an empty field") << QStringLiteral("28  FF 12 34 56 78 9A BC") << false;
    QTest::newRow("not hexadecimal") << QStringLiteral("28 FG 12 34 56 78 9A BC") << false;
    QTest::newRow("above FF") << QStringLiteral("28 100 12 34 56 78 9A BC") << false;
    QTest::newRow("prefix") << QStringLiteral("0x28 FF 12 34 56 78 9A BC") << false;
}

void TestSerialFrames::serialBytes()
{
    QFETCH(QString, entry);
    QFETCH(bool, valid);
    // The qualified name is needed: inside this method, plain serialBytes would find the test
    // method itself.
    QCOMPARE(serials::serialBytes(entry).has_value(), valid);
}

QTEST_GUILESS_MAIN(TestSerialFrames)
#include "tst_serialframes.moc"
