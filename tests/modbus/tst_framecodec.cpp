// SPDX-License-Identifier: GPL-3.0-or-later
// CRC-16/MODBUS and the two hex texts. The CRC vectors are the documented check value and
// frames whose CRC the Modbus over serial line guide and common Modbus tools give.

#include "hex.h"
#include "modbus/framecodec.h"

#include <QTest>

using testsupport::hex;

class TestFrameCodec : public QObject {
    Q_OBJECT
private slots:
    void crc_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("j");
        QTest::addColumn<int>("low");
        QTest::addColumn<int>("high");
        QTest::newRow("010300000A") << hex("01 03 00 00 00 0A") << 5 << 0xC5 << 0xCD;
        QTest::newRow("01 alone") << hex("01") << 0 << 0x7E << 0x80;
        QTest::newRow("only offsets 0 to j count") << hex("01 03 00 00 00 0A FF FF") << 5 << 0xC5 << 0xCD;
        QTest::newRow("0103006B0003") << hex("01 03 00 6B 00 03") << 5 << 0x74 << 0x17;
        QTest::newRow("check string 123456789") << QByteArray("123456789") << 8 << 0x37 << 0x4B;
    }
    void crc()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, j);
        QFETCH(int, low);
        QFETCH(int, high);
        const rtu::Crc crc = rtu::Crc16(bytes, qint16(j));
        QCOMPARE(int(crc.CrcLow), low);
        QCOMPARE(int(crc.CrcHigh), high);
    }

    void crcNeverReadsPastTheEnd()
    {
        // j beyond the array: only the bytes that exist count.
        const rtu::Crc crc = rtu::Crc16(hex("01"), 9);
        QCOMPARE(int(crc.CrcLow), 0x7E);
        QCOMPARE(int(crc.CrcHigh), 0x80);
    }

    void putCrcLowByteFirst()
    {
        QByteArray frame = hex("01 03 00 00 00 0A 00 00");
        rtu::putCrc(frame, 5);
        QCOMPARE(frame, hex("01 03 00 00 00 0A C5 CD"));
        // The two write requests carry a trailing byte that the CRC does not cover.
        QByteArray search = hex("01 06 0C 01 00 01 00 00 00");
        rtu::putCrc(search, 5);
        QCOMPARE(search.size(), 9);
        QCOMPARE(search.at(8), '\0');
    }

    void formatHex_data()
    {
        QTest::addColumn<int>("byte");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0 << "00";
        QTest::newRow("10") << 10 << "0A";
        QTest::newRow("15") << 15 << "0F";
        QTest::newRow("16") << 16 << "10";
        QTest::newRow("171") << 171 << "AB";
        QTest::newRow("255") << 255 << "FF";
    }
    void formatHex()
    {
        QFETCH(int, byte);
        QFETCH(QString, text);
        QCOMPARE(rtu::FormatHex(quint8(byte)), text);
    }

    void texts_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("state");
        QTest::newRow("010300000AC5CD") << hex("01 03 00 00 00 0A C5 CD")
                                        << "01 03 00 00 00 0A C5 CD " << " 01 03 00 00 00 0A C5 CD";
        QTest::newRow("02040409C4FF38CAC7") << hex("02 04 04 09 C4 FF 38 CA C7")
                                            << "02 04 04 09 C4 FF 38 CA C7 "
                                            << " 02 04 04 09 C4 FF 38 CA C7";
        QTest::newRow("empty") << QByteArray() << "" << "";
    }
    void texts()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, command);
        QFETCH(QString, state);
        QCOMPARE(rtu::commandText(bytes), command);
        QCOMPARE(rtu::stateText(bytes), state);
        QCOMPARE(rtu::commandText(bytes).size(), 3 * bytes.size());
        QCOMPARE(rtu::stateText(bytes).size(), 3 * bytes.size());
    }

    void commandTextOfTheNamedBytes()
    {
        // A sender may show fewer bytes than it writes (the trailing 0x00 of the write requests).
        QCOMPARE(rtu::commandText(hex("01 06 0C 01 00 01 AA BB 00"), 8), QStringLiteral("01 06 0C 01 00 01 AA BB "));
        QCOMPARE(rtu::commandText(hex("01 02"), 5), QStringLiteral("01 02 "));
    }
};

QTEST_GUILESS_MAIN(TestFrameCodec)
#include "tst_framecodec.moc"
