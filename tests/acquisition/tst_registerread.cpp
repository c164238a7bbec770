// SPDX-License-Identifier: GPL-3.0-or-later
// The register-read request and the decoding of its reply, without a window.

#include "acquisition/readings.h"
#include "acquisition/registerread.h"
#include "hex.h"

#include <QTest>

using testsupport::hex;
using acquisition::Reading;

// Table-driven tests of four plain functions: building a request, the length of its reply, turning
// a register into hundredths of a degree and its text, and decoding a whole reply. Each slot
// ending in _data fills the rows for the slot of the same name, and QFETCH looks columns up by the
// names given there, so both must change together. No port or simulator is involved; the expected
// frames and texts are written out literally.
class TestRegisterRead : public QObject {
    Q_OBJECT
private slots:
    void request_data();
    void request();
    void replyLength_data();
    void replyLength();
    void hundredths_data();
    void hundredths();
    void readings_data();
    void readings();
};

void TestRegisterRead::request_data()
{
    QTest::addColumn<int>("station");
    QTest::addColumn<int>("function");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("channel");
    QTest::addColumn<QByteArray>("frame");
    // CRCs from an independent CRC-16/MODBUS; the first two are the documented examples.
    QTest::newRow("0204040100022108") << 2 << 4 << 1 << 2 << 4 << hex("02 04 04 01 00 02 21 08");
    QTest::newRow("01030000000AC5CD") << 1 << 3 << 0 << 10 << 0 << hex("01 03 00 00 00 0A C5 CD");
    // Start 0 and channel 1 differ here, which shows the order in the frame: the channel is the
    // third byte and the start the fourth, although the function takes the channel last.
    QTest::newRow("010401000010F03A") << 1 << 4 << 0 << 16 << 1 << hex("01 04 01 00 00 10 F0 3A");
    QTest::newRow("01030000000045CA") << 1 << 3 << 0 << 0 << 0 << hex("01 03 00 00 00 00 45 CA");
    // With everything at 255 the fifth byte is still 00: the count fills just the low byte of its
    // field.
    QTest::newRow("FF04FFFF00FFA5B0") << 255 << 4 << 255 << 255 << 255 << hex("FF 04 FF FF 00 FF A5 B0");
}

void TestRegisterRead::request()
{
    QFETCH(int, station);
    QFETCH(int, function);
    QFETCH(int, start);
    QFETCH(int, count);
    QFETCH(int, channel);
    QFETCH(QByteArray, frame);
    // The casts match the byte-wide parameters; the columns are int so that the rows can use plain
    // numbers.
    QCOMPARE(acquisition::registerReadRequest(quint8(station), quint8(function), quint8(start),
                                              quint8(count), quint8(channel)),
             frame);
}

void TestRegisterRead::replyLength_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("length");
    QTest::newRow("count0") << 0 << 5;
    QTest::newRow("count2") << 2 << 9;
    QTest::newRow("count16") << 16 << 37;
    // 2 * 255 + 5 = 515 no longer fits in a byte, so the sum must not be worked out in the width
    // of the count.
    QTest::newRow("count255") << 255 << 515;
}

void TestRegisterRead::replyLength()
{
    QFETCH(int, count);
    QFETCH(int, length);
    QCOMPARE(int(acquisition::replyLength(quint8(count))), length);
}

void TestRegisterRead::hundredths_data()
{
    QTest::addColumn<int>("r");
    QTest::addColumn<QString>("text");
    QTest::newRow("09C4") << 0x09C4 << QStringLiteral("25.00");
    QTest::newRow("0005") << 0x0005 << QStringLiteral("0.05");
    QTest::newRow("0000") << 0x0000 << QStringLiteral("0.00");
    // 65336 - 65536 = -200, shown as -2.00.
    QTest::newRow("FF38") << 0xFF38 << QStringLiteral("-2.00");
    QTest::newRow("9C40-split-stays-positive") << 0x9C40 << QStringLiteral("400.00");
    QTest::newRow("9C41-first-negative") << 0x9C41 << QStringLiteral("-255.35");
    // The sign does not follow the top bit as in an ordinary 16-bit integer: registers stay
    // positive up to 40000.
    QTest::newRow("7FFF-above-32767-positive") << 0x7FFF << QStringLiteral("327.67");
    // The whole part of -0.02 is zero, so the minus sign has to be written separately from it.
    QTest::newRow("FFFE") << 0xFFFE << QStringLiteral("-0.02");
    // On the form an absent sensor reads as zero, unlike in the readings log, where its value
    // stays empty.
    QTest::newRow("FFFF-absent-reads-0") << 0xFFFF << QStringLiteral("0.00");
}

void TestRegisterRead::hundredths()
{
    QFETCH(int, r);
    QFETCH(QString, text);
    QCOMPARE(acquisition::temperatureText(acquisition::hundredths(quint16(r))), text);
}

void TestRegisterRead::readings_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("maxLength");
    QTest::addColumn<bool>("ignored");
    QTest::addColumn<QStringList>("texts"); // box k holds texts[k]

    const QByteArray documented = hex("02 04 04 09 C4 FF 38 CA C7");
    QTest::newRow("documented-two") << documented << 2 << false
                                    << QStringList{"25.00", "-2.00"};
    // The dispatcher asks for 16: the CRC pair CA C7 is decoded (0xCAC7 = 51911 > 40000),
    // the pair after it lies wholly outside.
    QTest::newRow("documented-sixteen") << documented << 16 << false
                                        << QStringList{"25.00", "-2.00", "-136.25"};
    // An empty list is not the same as an ignored reply: here there is a result, just without
    // entries.
    QTest::newRow("maxlength0") << documented << 0 << false << QStringList{};
    QTest::newRow("five-bytes-ignored") << hex("02 04 00 B4 FE") << 16 << true << QStringList{};
    QTest::newRow("empty-ignored") << QByteArray() << 16 << true << QStringList{};
    // Six bytes is the shortest reply that is not ignored. Bytes 3 and 4 make the one pair; the
    // last byte has no partner.
    QTest::newRow("six-bytes-one-pair") << hex("01 04 02 00 05 00") << 16 << false
                                        << QStringList{"0.05"};
    // The last register's low byte is missing: that register is not decoded at all.
    QTest::newRow("ends-inside-pair") << hex("01 04 04 09 C4 FF") << 2 << false
                                      << QStringList{"25.00"};
    // The reply claims zero data bytes, yet two registers are decoded: the limit passed in and the
    // bytes present decide. The limit of 2 also keeps the closing zero pair out.
    QTest::newRow("byte-count-not-trusted") << hex("01 04 00 9C 40 9C 41 00 00") << 2 << false
                                            << QStringList{"400.00", "-255.35"};
    // 3 + 60 + 2 = 65 zero bytes. After the header 62 remain, which make 31 pairs although 40 are
    // allowed.
    QByteArray long26(3 + 2 * 30 + 2, '\0');
    QStringList zeros;
    for (int k = 0; k < 30; ++k)
        zeros << QStringLiteral("0.00");
    zeros << QStringLiteral("0.00"); // the CRC pair, here two zero bytes
    QTest::newRow("maxlength-beyond-reply") << long26 << 40 << false << zeros;
}

void TestRegisterRead::readings()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, maxLength);
    QFETCH(bool, ignored);
    QFETCH(QStringList, texts);
    const auto got = acquisition::readingsOf(reply, maxLength);
    QCOMPARE(!got.has_value(), ignored);
    // There is nothing to dereference when the reply was ignored, so the checks below must not be
    // reached.
    if (ignored)
        return;
    QStringList gotTexts;
    for (int k = 0; k < got->size(); ++k) {
        // The index says which box a text belongs to, so it has to run from 0 without gaps.
        QCOMPARE(got->at(k).index, k);
        gotTexts << got->at(k).text;
    }
    QCOMPARE(gotTexts, texts);
}

// Only byte arrays and strings are handled, so no GUI application is needed.
QTEST_GUILESS_MAIN(TestRegisterRead)
#include "tst_registerread.moc"
