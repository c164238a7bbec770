// SPDX-License-Identifier: GPL-3.0-or-later
// The module's request table: each row's builder gives the frame the module documents (CRCs
// checked with an independent CRC-16/MODBUS routine), of the row's size, that no row of another
// function or sub-function takes for its own; and its reply is as long as the row says.
#include "hex.h"
#include "modbus/requesttable.h"

#include <QTest>

using rtu::RequestFields;
using rtu::RequestKind;
using testsupport::hex;

Q_DECLARE_METATYPE(rtu::RequestKind)
Q_DECLARE_METATYPE(rtu::RequestFields)

namespace {

const RequestKind Kinds[] = {RequestKind::RegisterRead, RequestKind::ChannelRead, RequestKind::SerialRead,
                             RequestKind::SerialWrite,  RequestKind::ReadIn,      RequestKind::Search,
                             RequestKind::AddressRead,  RequestKind::AddressChange};

bool isRead(RequestKind kind)
{
    return kind == RequestKind::RegisterRead || kind == RequestKind::ChannelRead;
}

// Whether a frame of kind fits other too: the two register reads are the same frame (only the
// sender knows which loop sent it), and they fit any frame of their size whatever its function,
// since the operator picks it.
bool alsoFits(RequestKind kind, RequestKind other, const QByteArray &frame)
{
    return kind == other || (isRead(other) && (isRead(kind) || frame.size() == 8));
}

} // namespace

class TestRequestTable : public QObject {
    Q_OBJECT
private slots:
    void rows_data()
    {
        QTest::addColumn<RequestKind>("kind");
        QTest::addColumn<RequestFields>("fields");
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<int>("replyLength");

        QTest::newRow("010401010002 register read") << RequestKind::RegisterRead
            << RequestFields{.address = 1, .function = 4, .channel = 1, .start = 1, .count = 2}
            << hex("01 04 01 01 00 02 21 F7") << 9;
        QTest::newRow("010401010010 channel read") << RequestKind::ChannelRead
            << RequestFields{.address = 1, .function = 4, .channel = 1, .start = 1, .count = 16}
            << hex("01 04 01 01 00 10 A1 FA") << 37;
        QTest::newRow("012202010002 serial read") << RequestKind::SerialRead
            << RequestFields{.address = 1, .channel = 1, .count = 2} << hex("01 22 02 01 00 02 28 74") << 21;
        QTest::newRow("01220C0101 serial write") << RequestKind::SerialWrite
            << RequestFields{.address = 1, .channel = 1, .position = 1,
                             .serial = {0x28, 0xFF, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}}
            << hex("01 22 0C 01 01 28 FF 12 34 56 78 9A 7D 9F 00") << 14;
        QTest::newRow("012201010104 read-in") << RequestKind::ReadIn
            << RequestFields{.address = 1, .channel = 1, .position = 1} << hex("01 22 01 01 01 04 A9 A2") << 13;
        QTest::newRow("01060C010101 search") << RequestKind::Search
            << RequestFields{.address = 1, .channel = 1, .count = 1} << hex("01 06 0C 01 01 01 1B 0A 00") << 6;
        QTest::newRow("FA2502000001 address read") << RequestKind::AddressRead
            << RequestFields{.address = rtu::WildcardAddress} << hex("FA 25 02 00 00 01 99 FE") << 7;
        QTest::newRow("01060B000002 address change") << RequestKind::AddressChange
            << RequestFields{.address = 1, .next = 2} << hex("01 06 0B 00 00 02 0A 2F") << 8;
    }
    void rows()
    {
        QFETCH(RequestKind, kind);
        QFETCH(RequestFields, fields);
        QFETCH(QByteArray, frame);
        QFETCH(int, replyLength);
        QCOMPARE(rtu::buildRequest(kind, fields).toHex(' '), frame.toHex(' '));
        QCOMPARE(rtu::requestRow(kind).size, int(frame.size()));
        QCOMPARE(rtu::replyLength(kind, quint8(frame[5])), replyLength);
        for (const RequestKind other : Kinds)
            QVERIFY2(rtu::requestFits(other, frame) == alsoFits(kind, other, frame), qPrintable(QString::number(int(other))));
    }

    void noKind()
    {
        QVERIFY(rtu::buildRequest(RequestKind::None, {.address = 1}).isEmpty());
        QCOMPARE(rtu::replyLength(RequestKind::None, 3), 0);
        QVERIFY(!rtu::requestFits(RequestKind::None, hex("01 04 01 01 00 02 21 F7")));
    }

    // A frame one byte off its row's size is no request of that kind.
    void sizeTellsApart()
    {
        QVERIFY(!rtu::requestFits(RequestKind::Search, hex("01 06 0C 01 01 01 1B 0A")));
        QVERIFY(!rtu::requestFits(RequestKind::RegisterRead, hex("01 04 01 01 00 02 21 F7 00")));
    }
};

QTEST_GUILESS_MAIN(TestRequestTable)
#include "tst_requesttable.moc"
