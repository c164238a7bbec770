// SPDX-License-Identifier: GPL-3.0-or-later
// What a reply must be to answer its request, kind by kind. CRCs of the rows were computed
// with an independent CRC-16/MODBUS routine, not with the code under test.
#include "hex.h"
#include "modbus/replycheck.h"

#include <QTest>

using rtu::ReplyVerdict;
using rtu::RequestKind;
using testsupport::hex;

// Checks how a reply is judged against its request, and how long a reply each request calls for.
// The rows are fixed frames, so no port or simulator is involved. check() covers serial framing,
// overModbusTcp() judges the same bytes under both framings, and lengths() tests the length
// calculation alone. Wrong frames mostly carry a CRC that is right for their own bytes, so that
// the verdict can only come from the field the row is about.
Q_DECLARE_METATYPE(rtu::RequestKind)
Q_DECLARE_METATYPE(rtu::ReplyVerdict)

class TestReplyCheck : public QObject {
    Q_OBJECT
private slots:
    void check_data()
    {
        QTest::addColumn<RequestKind>("kind");
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<ReplyVerdict>("fault");
        QTest::addColumn<int>("exceptionCode");

        // Asks address 1, function 04, for 2 registers, so a whole reply is 3 + 4 + 2 = 9 bytes.
        // Most rows below vary the answer to this one request.
        const QByteArray read = hex("01 04 01 01 00 02 21 F7");
        QTest::newRow("010404 register read answered") << RequestKind::RegisterRead << read
            << hex("01 04 04 09 C4 FF 38 F9 C7") << ReplyVerdict::Good << 0;
        QTest::newRow("010404 channel read answered") << RequestKind::ChannelRead << read
            << hex("01 04 04 09 C4 FF 38 F9 C7") << ReplyVerdict::Good << 0;
        // F9 became 06, every bit of the low CRC byte inverted, while length and fields stay
        // right.
        QTest::newRow("010404 low CRC byte flipped") << RequestKind::RegisterRead << read
            << hex("01 04 04 09 C4 FF 38 06 C7") << ReplyVerdict::BadCrc << 0;
        // CA C7 is the right CRC for these bytes, so the address is the only thing wrong.
        QTest::newRow("020404 from another address") << RequestKind::RegisterRead << read
            << hex("02 04 04 09 C4 FF 38 CA C7") << ReplyVerdict::WrongAddress << 0;
        QTest::newRow("010304 of another function") << RequestKind::RegisterRead << read
            << hex("01 03 04 09 C4 FF 38 F8 70") << ReplyVerdict::WrongFunction << 0;
        // The frame has the right length and CRC, but its count byte says 2 where two registers
        // need 4. The count is compared with the request, not only the total length.
        QTest::newRow("010402 byte count of one register") << RequestKind::RegisterRead << read
            << hex("01 04 02 09 C4 FF 38 71 C7") << ReplyVerdict::Mismatch << 0;
        QTest::newRow("010404 cut after four bytes") << RequestKind::RegisterRead << read
            << hex("01 04 04 09") << ReplyVerdict::Short << 0;
        // The first 9 bytes form a good reply, yet the surplus byte alone makes the verdict Long.
        QTest::newRow("010404 one byte too many") << RequestKind::RegisterRead << read
            << hex("01 04 04 09 C4 FF 38 F9 C7 00") << ReplyVerdict::Long << 0;
        QTest::newRow("nothing") << RequestKind::RegisterRead << read << QByteArray() << ReplyVerdict::Missing << 0;
        // The function byte is the requested one with its top bit set, 04 to 84, and the code
        // follows it. Such a reply is judged by its own 5-byte length, not by the 9 of a normal
        // answer.
        QTest::newRow("018402 exception illegal address") << RequestKind::RegisterRead << read
            << hex("01 84 02 C2 C1") << ReplyVerdict::Exception << 2;
        // Until the exception is whole and its CRC holds, its code is not reported: this row and
        // the next expect 0 although the byte 02 is there.
        QTest::newRow("018402 exception cut before its CRC") << RequestKind::RegisterRead << read
            << hex("01 84 02") << ReplyVerdict::Short << 0;
        QTest::newRow("018402 exception with a bad CRC") << RequestKind::RegisterRead << read
            << hex("01 84 02 C2 C0") << ReplyVerdict::BadCrc << 0;

        // FA is the wildcard address, so a reply from any module fits; here module 5 answers.
        const QByteArray wildcard = hex("FA 25 02 00 00 01 99 FE");
        QTest::newRow("052502 wildcard read answered by 5") << RequestKind::AddressRead << wildcard
            << hex("05 25 02 05 00 41 9C") << ReplyVerdict::Good << 0;
        // With a real address in the request the wildcard rule does not apply, and 6 may not
        // answer for 5.
        QTest::newRow("062502 read at 5 answered by 6") << RequestKind::AddressRead
            << hex("05 25 02 00 00 01 8D F1") << hex("06 25 02 06 00 05 6C") << ReplyVerdict::WrongAddress << 0;

        // The request carries seven serial bytes and the reply eight. The last one, BC, has
        // nothing to be compared with and does not make a mismatch.
        const QByteArray write = hex("01 22 0C 01 01 28 FF 12 34 56 78 9A 7D 9F 00");
        QTest::newRow("012201 write acknowledged") << RequestKind::SerialWrite << write
            << hex("01 22 01 01 28 FF 12 34 56 78 9A BC 21 6B") << ReplyVerdict::Good << 0;
        // Only the position byte differs, 02 for the requested 01, and the CRC matches the changed
        // frame.
        QTest::newRow("012201 write acknowledged for position 2") << RequestKind::SerialWrite << write
            << hex("01 22 01 02 28 FF 12 34 56 78 9A BC 35 9B") << ReplyVerdict::Mismatch << 0;
        QTest::newRow("01060C search of one channel") << RequestKind::Search << hex("01 06 0C 01 01 01 1B 0A 00")
            << hex("01 06 0C 10 E5 15") << ReplyVerdict::Good << 0;
        QTest::newRow("01060B change echoed") << RequestKind::AddressChange << hex("01 06 0B 00 00 02 0A 2F")
            << hex("01 06 0B 00 00 02 0A 2F") << ReplyVerdict::Good << 0;
        // The echo must repeat the new address: 3 came back where 2 was asked for.
        QTest::newRow("01060B change echoed with another address") << RequestKind::AddressChange
            << hex("01 06 0B 00 00 02 0A 2F") << hex("01 06 0B 00 00 03 CB EF") << ReplyVerdict::Mismatch << 0;
        QTest::newRow("012202 one serial number") << RequestKind::SerialRead << hex("01 22 02 01 00 01 68 75")
            << hex("01 22 02 28 FF 12 34 56 78 9A BC FF 5F") << ReplyVerdict::Good << 0;
        // A valid answer for one serial number is 13 bytes, but two need 3 + 16 + 2 = 21, so it
        // counts as cut short.
        QTest::newRow("012202 one serial number for a read of two") << RequestKind::SerialRead
            << hex("01 22 02 01 00 02 28 74") << hex("01 22 02 28 FF 12 34 56 78 9A BC FF 5F") << ReplyVerdict::Short << 0;
        QTest::newRow("012201 read-in") << RequestKind::ReadIn << hex("01 22 01 01 01 04 A9 A2")
            << hex("01 22 01 28 FF 12 34 56 78 9A BC EB AF") << ReplyVerdict::Good << 0;
    }
    void check()
    {
        QFETCH(RequestKind, kind);
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, reply);
        QFETCH(ReplyVerdict, fault);
        QFETCH(int, exceptionCode);
        const rtu::ReplyCheck check = rtu::checkReply(kind, request, reply);
        QCOMPARE(check.verdict, fault);
        // Every row checks the code, so a verdict other than Exception must leave it at 0.
        QCOMPARE(int(check.exceptionCode), exceptionCode);
    }

    // Over Modbus TCP no CRC crosses the network: the two bytes where it stands are zero and
    // are not checked; everything else is.
    void overModbusTcp_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<ReplyVerdict>("overMbap");
        QTest::addColumn<ReplyVerdict>("overRtu");
        QTest::newRow("reply laid out") << hex("01 04 04 09 C4 FF 38 00 00") << ReplyVerdict::Good << ReplyVerdict::BadCrc;
        // The address is judged before the CRC: under serial framing the zero CRC is wrong as
        // well, yet the verdict is WrongAddress.
        QTest::newRow("another unit") << hex("02 04 04 09 C4 FF 38 00 00") << ReplyVerdict::WrongAddress
                                      << ReplyVerdict::WrongAddress;
        QTest::newRow("exception") << hex("01 84 02 00 00") << ReplyVerdict::Exception << ReplyVerdict::BadCrc;
        // Length also comes before the CRC, so both framings say Short.
        QTest::newRow("short") << hex("01 04 04 09 C4") << ReplyVerdict::Short << ReplyVerdict::Short;
    }
    void overModbusTcp()
    {
        QFETCH(QByteArray, reply);
        QFETCH(ReplyVerdict, overMbap);
        QFETCH(ReplyVerdict, overRtu);
        const QByteArray request = hex("01 04 01 01 00 02 21 F7");
        QCOMPARE(rtu::checkReply(RequestKind::RegisterRead, request, reply, rtu::Framing::Mbap).verdict, overMbap);
        // Without a framing argument the CRC is checked, as on the serial line.
        QCOMPARE(rtu::checkReply(RequestKind::RegisterRead, request, reply).verdict, overRtu);
    }

    void lengths_data()
    {
        QTest::addColumn<RequestKind>("kind");
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("length");
        // The count in the request sets the length: 0x10 registers give 3 + 32 + 2 = 37.
        QTest::newRow("16 registers") << RequestKind::RegisterRead << hex("01 04 01 01 00 10 A1 FA") << 37;
        QTest::newRow("2 serial numbers") << RequestKind::SerialRead << hex("01 22 02 01 00 02 28 74") << 21;
        QTest::newRow("write") << RequestKind::SerialWrite << hex("01 22 0C 01 01 28 FF 12 34 56 78 9A 7D 9F 00") << 14;
        QTest::newRow("read-in") << RequestKind::ReadIn << hex("01 22 01 01 01 04 A9 A2") << 13;
        // One count byte per channel searched: 3 + 1 + 2 = 6.
        QTest::newRow("search of one channel") << RequestKind::Search << hex("01 06 0C 01 01 01 1B 0A 00") << 6;
        QTest::newRow("address read") << RequestKind::AddressRead << hex("FA 25 02 00 00 01 99 FE") << 7;
        QTest::newRow("address change") << RequestKind::AddressChange << hex("01 06 0B 00 00 02 0A 2F") << 8;
        // The frame ends before its count field, so the length is 0, meaning unknown, instead of a
        // guess from bytes that do not exist.
        QTest::newRow("request too short to say") << RequestKind::RegisterRead << hex("01 04 01") << 0;
    }
    void lengths()
    {
        QFETCH(RequestKind, kind);
        QFETCH(QByteArray, request);
        QFETCH(int, length);
        QCOMPARE(rtu::expectedReplyLength(kind, request), length);
    }
};

// Runs the test functions in turn, each one once per row of the _data function of the same name.
QTEST_GUILESS_MAIN(TestReplyCheck)
#include "tst_replycheck.moc"
