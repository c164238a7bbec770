// SPDX-License-Identifier: GPL-3.0-or-later
// The simulator's pieces without its line: the one-wire CRC-8 and ROM codes, how the byte
// stream is cut into frames, what the module makes of frames of odd lengths and of noise, and
// the tables file.

#include "checks.h"
#include "framer.h"
#include "module.h"
#include "onewire.h"
#include "serialtable.h"
#include "temperatures.h"

#include <QTest>

#include <random>

using simtest::framed;
using simtest::hex;

// Checks the simulator's parsing and answering code directly on byte arrays, with no port or
// process in between. Slots with a _data partner run once per row of its table, while
// generatedRoms and noise loop by themselves. Expected frames are built with the simtest helpers,
// so a change in how framed() places the CRC or trailer shifts the framing, oddLengthFrames and
// noise tests together.
class TestSimProtocol : public QObject {
    Q_OBJECT
private slots:
    void crc8_data();
    void crc8();
    void generatedRoms();
    void framing_data();
    void framing();
    void silenceAtBaud_data();
    void silenceAtBaud();
    void oddLengthFrames_data();
    void oddLengthFrames();
    void noise();
    void tablesFile_data();
    void tablesFile();
};

void TestSimProtocol::crc8_data()
{
    QTest::addColumn<QByteArray>("seven");
    QTest::addColumn<int>("crc");
    // Maxim application note 27, the worked example of the one-wire CRC.
    QTest::newRow("AN27 021CB801000000") << hex("021CB801000000") << 0xA2;
    QTest::newRow("all zero") << hex("00000000000000") << 0x00;
    // One byte checks the CRC over a length other than seven; crc8() skips completeRom for this
    // row.
    QTest::newRow("single 01") << hex("01") << 0x5E;
}

void TestSimProtocol::crc8()
{
    QFETCH(QByteArray, seven);
    QFETCH(int, crc);
    QCOMPARE(int(sim::crc8Maxim(seven.constData(), int(seven.size()))), crc);
    // completeRom puts the CRC behind the seven bytes it is given: 02 1C B8 01 00 00 00 becomes 02
    // 1C B8 01 00 00 00 A2.
    if (seven.size() == 7)
        QCOMPARE(sim::completeRom(seven), seven + char(crc));
}

void TestSimProtocol::generatedRoms()
{
    // The argument is the seed: equal seeds must repeat the same ROMs, and another seed must give
    // a different one at the same step. All three generators therefore advance exactly once per
    // round.
    sim::RomGenerator a(5);
    sim::RomGenerator b(5);
    sim::RomGenerator c(6);
    for (int i = 0; i < 50; ++i) {
        const QByteArray rom = a.next();
        QCOMPARE(rom.size(), 8);
        // char may be signed, so the bytes are cast before comparing; a CRC byte of 0x80 or more
        // would otherwise come out negative.
        QCOMPARE(quint8(rom[0]), sim::Ds18b20Family);
        QCOMPARE(simtest::maximCrc8(rom.left(7)), quint8(rom[7]));
        QCOMPARE(b.next(), rom);
        QVERIFY(c.next() != rom);
    }
}

void TestSimProtocol::framing_data()
{
    QTest::addColumn<QList<QByteArray>>("chunks");  // as they come off the line
    QTest::addColumn<bool>("quietAfter");           // the line then goes quiet
    QTest::addColumn<QList<QByteArray>>("frames");

    const QByteArray reg = framed(hex("01030000000A"));
    // The second argument of framed() goes behind the CRC and is not covered by it: six bytes, the
    // CRC 1B 0A and the trailing 00 make nine.
    const QByteArray search = framed(hex("01060C010101"), hex("00"));
    // Five header bytes, seven serial bytes, two of CRC and the trailer make fifteen.
    const QByteArray write = framed(hex("01220C0101" "28FF123456789A"), hex("00"));
    QByteArray badCrc = reg;
    // Byte 6 is the first CRC byte, so C5 turns into D5 while length and content stay those of a
    // proper read.
    badCrc[6] = char(badCrc[6] ^ 0x10);
    using L = QList<QByteArray>;

    QTest::newRow("01030000000AC5CD whole") << L{reg} << false << L{reg};
    QTest::newRow("01030000000AC5CD in two") << L{reg.left(3), reg.mid(3)} << false << L{reg};
    QTest::newRow("01030000000AC5CD byte by byte")
        << [&] { L bytes; for (char c : reg) bytes.append(QByteArray(1, c)); return bytes; }() << false << L{reg};
    QTest::newRow("01060C0101011B0A00 search is nine") << L{search} << false << L{search};
    // The cut falls between the CRC and the trailing 00. The first fourteen bytes already check
    // out, yet the framer has to hold them until the fifteenth arrives.
    QTest::newRow("01220C01 write is fifteen") << L{write.left(14), write.mid(14)} << false << L{write};
    QTest::newRow("write then read back to back") << L{write + reg} << false << L{write, reg};
    QTest::newRow("bad CRC then silence") << L{badCrc} << true << L{};
    // No silence separates the two, so the framer must drop the eight bad bytes by itself and
    // still find the good frame behind them.
    QTest::newRow("bad CRC then a frame") << L{badCrc, reg} << false << L{reg};
    QTest::newRow("noise ahead of a frame") << L{hex("FF00") + reg} << false << L{reg};
    QTest::newRow("half a frame then silence") << L{reg.left(5)} << true << L{};
    // Function 10 with a byte count of 4 but a single data byte: the length matches no complete
    // request, so the good CRC at the silence is what makes it a frame.
    QTest::newRow("other length ends at silence") << L{framed(hex("0110000100020400"))} << true
                                                 << L{framed(hex("0110000100020400"))};
    QTest::newRow("search without its trailer") << L{search.left(8)} << true << L{search.left(8)};
}

void TestSimProtocol::framing()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(bool, quietAfter);
    QFETCH(QList<QByteArray>, frames);
    sim::Framer framer;
    // Frames from feed() and from silence() go into one list, so a row fixes their order and
    // content but not which of the two calls gave them.
    QList<QByteArray> got;
    for (const QByteArray &chunk : chunks)
        got += framer.feed(chunk);
    if (quietAfter)
        got += framer.silence();
    QCOMPARE(got, frames);
    // Silence must empty the buffer even when it yields no frame, or half a request would end up
    // in front of the next one.
    if (quietAfter)
        QVERIFY(!framer.pending());
}

void TestSimProtocol::silenceAtBaud_data()
{
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("micros");
    // 3.5 characters of 10 bits (8N1); Modbus fixes 1750 us above 19200 baud.
    QTest::newRow("9600") << 9600 << 3646;
    QTest::newRow("19200") << 19200 << 1823;
    QTest::newRow("38400") << 38400 << 1750;
}

void TestSimProtocol::silenceAtBaud()
{
    QFETCH(int, baud);
    QFETCH(int, micros);
    QCOMPARE(sim::silenceMicroseconds(baud), micros);
}

namespace {

// A module at address 5 with four channels and no stored serial numbers.
sim::Module moduleAt5()
{
    return sim::Module(5, 4, sim::SerialTables(), sim::TemperatureModel(1, 0));
}

} // namespace

void TestSimProtocol::oddLengthFrames_data()
{
    // Frames that end at a silence with a good CRC but not the length of their request.
    QTest::addColumn<QByteArray>("frame");
    // A refusal is the address, the function with its top bit set and code 03: 06 becomes 86, 04
    // becomes 84 and 22 becomes A2.
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("addressAfter");
    // In a full change request the new address is byte 5. Here the data ends at byte 4, so byte 5
    // is the first CRC byte and must not be taken for an address.
    QTest::newRow("change of five bytes: its CRC is no new address")
        << framed(hex("05060B0000")) << framed(hex("058603")) << 5;
    QTest::newRow("read of three bytes") << framed(hex("050401")) << framed(hex("058403")) << 5;
    QTest::newRow("write with three serial bytes")
        << framed(hex("05220C0101 28FFAA")) << framed(hex("05A203")) << 5;
    // AA BB lie beyond the six bytes that matter. The reply repeats those six with a newly
    // computed CRC and still carries the old address 5, while the module goes on as 7.
    QTest::newRow("change of eight bytes: the echo carries its own CRC")
        << framed(hex("05060B000007AABB")) << framed(hex("05060B000007")) << 7;
}

void TestSimProtocol::oddLengthFrames()
{
    QFETCH(QByteArray, frame);
    QFETCH(QByteArray, reply);
    QFETCH(int, addressAfter);
    sim::Module module = moduleAt5();
    const sim::Reply got = module.answer(frame, 0);
    QVERIFY(got.answered);
    QCOMPARE(got.bytes.toHex(' '), reply.toHex(' '));
    QCOMPARE(int(module.address()), addressAfter);
}

void TestSimProtocol::noise()
{
    // Random bytes, with now and then a header of a request the module knows so that frames
    // of every kind and length come out: every reply carries its CRC, and the address stays
    // one a module can have.
    sim::Module module = moduleAt5();
    sim::Framer framer;
    // A fixed seed gives the same byte sequence in each run, so a failing round can be repeated.
    std::mt19937 random(42);
    const QByteArray heads[] = {hex("0504"), hex("050302"), hex("05060B"), hex("05060C"), hex("052201"),
                                hex("052202"), hex("05220C"), hex("FA25"), hex("0510")};
    int replies = 0;
    for (int round = 0; round < 20000; ++round) {
        QByteArray bytes = heads[random() % std::size(heads)];
        // An accepted change request moves the module, so the frame takes its current address;
        // with a fixed 05 later rounds would talk past it.
        bytes[0] = char(module.address());
        for (int n = int(random() % 16); n > 0; --n)
            bytes.append(char(random()));
        // About half the rounds get a valid CRC, and half of those a trailing 00 as well; the
        // others stay raw.
        if (random() % 2)
            bytes = framed(bytes, random() % 2 ? hex("00") : QByteArray());
        QList<QByteArray> frames = framer.feed(bytes);
        // Without a silence, leftover bytes stay in the framer and run into the next round's.
        if (random() % 3 == 0)
            frames += framer.silence();
        for (const QByteArray &frame : frames) {
            const sim::Reply reply = module.answer(frame, round);
            if (!reply.answered)
                continue;
            QVERIFY2(simtest::crcOk(reply.bytes), reply.bytes.toHex(' ').constData());
            ++replies;
        }
        QVERIFY(module.address() >= 1 && module.address() <= 249);
    }
    // The CRC check above runs on replies alone, so a module that stayed mute would pass it; this
    // count rules that out.
    QVERIFY2(replies > 1000, qPrintable(QString::number(replies)));
}

void TestSimProtocol::tablesFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("written"); // empty: refused
    QTest::newRow("sorted on writing")
        << QByteArray("2,1,\"28 00 00 00 00 00 00 01\"\r\n1,3,\"28 FF 12 34 56 78 9A BC\"\r\n")
        << QByteArray("1,3,\"28 FF 12 34 56 78 9A BC\"\r\n2,1,\"28 00 00 00 00 00 00 01\"\r\n");
    QTest::newRow("blank lines, LF only, lower case, spaces")
        << QByteArray("\n 1 , 2 , \"28 ff 12 34 56 78 9a bc\" \n\n")
        << QByteArray("1,2,\"28 FF 12 34 56 78 9A BC\"\r\n");
    QTest::newRow("empty file") << QByteArray() << QByteArray();
    // The file has to hold the full ROM; a missing eighth byte is refused, not computed.
    QTest::newRow("seven bytes") << QByteArray("1,1,\"28 FF 12 34 56 78 9A\"\r\n") << QByteArray();
    QTest::newRow("position 101") << QByteArray("1,101,\"28 FF 12 34 56 78 9A BC\"\r\n") << QByteArray();
    QTest::newRow("channel 0") << QByteArray("0,1,\"28 FF 12 34 56 78 9A BC\"\r\n") << QByteArray();
    QTest::newRow("no quotes") << QByteArray("1,1,28 FF 12 34 56 78 9A BC\r\n") << QByteArray();
    // QByteArray::fromHex skips characters that are not hex digits, so a parser has to look for
    // them itself.
    QTest::newRow("not hex") << QByteArray("1,1,\"28 FF 12 34 56 78 9A BG\"\r\n") << QByteArray();
}

void TestSimProtocol::tablesFile()
{
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, written);
    QString error;
    const sim::SerialTables tables = sim::SerialTables::parse(content, &error);
    // Empty expected text means refused, except when the content is empty too: an empty file is
    // valid and is written back as nothing.
    const bool refused = written.isEmpty() && !content.isEmpty();
    QCOMPARE(!error.isEmpty(), refused);
    if (!refused) {
        QCOMPARE(tables.serialize(), written);
        // What was written must read back as equal tables, so saving and loading lose nothing.
        QVERIFY(sim::SerialTables::parse(written, &error) == tables);
    }
}

QTEST_GUILESS_MAIN(TestSimProtocol)
#include "tst_simprotocol.moc"
