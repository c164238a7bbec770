// SPDX-License-Identifier: GPL-3.0-or-later
// The address requests and the reading of the address reply. Expected frames are the module's
// documented examples; the other CRCs were checked with an independent CRC-16/MODBUS routine.

#include "address/addressframes.h"
#include "hex.h"

#include <QTest>

using testsupport::hex;
using namespace address;

class TestAddressFrames : public QObject {
    Q_OBJECT
private slots:
    void readRequest();
    void changeRequest_data();
    void changeRequest();
    void reply_data();
    void reply();
};

void TestAddressFrames::readRequest()
{
    QCOMPARE(readAddressRequest(), hex("FA 25 02 00 00 01 99 FE"));
    // The same read at a module's own address, as a changed address is checked.
    QCOMPARE(readAddressRequest(5), hex("05 25 02 00 00 01 8D F1"));
}

void TestAddressFrames::changeRequest_data()
{
    QTest::addColumn<int>("present");
    QTest::addColumn<int>("next");
    QTest::addColumn<QByteArray>("frame");
    QTest::newRow("01060B000002 1 to 2") << 1 << 2 << hex("01 06 0B 00 00 02 0A 2F");
    QTest::newRow("01060B000000 to 0 unchanged") << 1 << 0 << hex("01 06 0B 00 00 00 8B EE");
    QTest::newRow("01060B0000FA to wildcard unchanged") << 1 << 250 << hex("01 06 0B 00 00 FA 0B AD");
    QTest::newRow("00060B000001 from 0") << 0 << 1 << hex("00 06 0B 00 00 01 4B FF");
    QTest::newRow("FF060B0000FF top of range") << 255 << 255 << hex("FF 06 0B 00 00 FF DE 70");
}

void TestAddressFrames::changeRequest()
{
    QFETCH(int, present);
    QFETCH(int, next);
    QFETCH(QByteArray, frame);
    QCOMPARE(changeAddressRequest(quint8(present), quint8(next)), frame);
}

void TestAddressFrames::reply_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("address"); // -1: no address
    QTest::newRow("FA250205 address 5") << hex("FA 25 02 05 00 00 00") << 5;
    QTest::newRow("FA2502FA address 250") << hex("FA 25 02 FA 00 00 00") << 250;
    QTest::newRow("FA250200 address 0") << hex("FA 25 02 00 11 22 33") << 0;
    QTest::newRow("xx25xx07 only offsets 1 and 3 count") << hex("00 25 FF 07") << 7;
    QTest::newRow("FAA5 error reply") << hex("FA A5 02 05 00 00 00") << -1;
    QTest::newRow("empty") << QByteArray() << -1;
    QTest::newRow("FA25 two bytes") << hex("FA 25") << -1;
    QTest::newRow("FA2502 three bytes") << hex("FA 25 02") << -1;
}

void TestAddressFrames::reply()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, address);
    // A copy of exactly the reply's size, so reading past it shows under AddressSanitizer.
    const QByteArray exact(reply.constData(), reply.size());
    const auto found = addressFromReply(exact);
    QCOMPARE(found.has_value(), address >= 0);
    if (found)
        QCOMPARE(int(*found), address);
}

QTEST_GUILESS_MAIN(TestAddressFrames)
#include "tst_addressframes.moc"
