// SPDX-License-Identifier: GPL-3.0-or-later
// The traffic monitor's rows, fed with records as the road makes them: the columns of a request
// and of its reply, bytes outside an exchange, batching, the 10,000-row limit, errors only,
// pause and clear.

#include "monitor/trafficmodel.h"
#include "mscomm/road.h"

#include <QColor>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using app::TrafficModel;
using rtu::RequestKind;

namespace {

const QByteArray Read = QByteArray::fromHex("020404010002 2108");
const QByteArray Reply = QByteArray::fromHex("020404 09C5FC18 9A2F");

rtu::TrafficChunk sent(qint64 us, quint64 exchange = 1, const QByteArray &bytes = Read)
{
    rtu::TrafficChunk c;
    c.timeUs = us;
    c.port = 1;
    c.device = u"/dev/pts/9"_s;
    c.direction = rtu::Direction::Sent;
    c.kind = RequestKind::RegisterRead;
    c.exchange = exchange;
    c.bytes = bytes;
    return c;
}

rtu::TrafficChunk received(qint64 us, quint64 exchange, const QByteArray &bytes)
{
    rtu::TrafficChunk c = sent(us, exchange, bytes);
    c.direction = rtu::Direction::Received;
    c.kind = RequestKind::None;
    return c;
}

rtu::ExchangeRecord closed(qint64 writtenUs, qint64 lastByteUs, const QByteArray &reply = Reply)
{
    rtu::ExchangeRecord r;
    r.id = 1;
    r.kind = RequestKind::RegisterRead;
    r.port = 1;
    r.device = u"/dev/pts/9"_s;
    r.request = Read;
    r.writtenUs = writtenUs;
    r.firstByteUs = reply.isEmpty() ? -1 : lastByteUs;
    r.lastByteUs = reply.isEmpty() ? -1 : lastByteUs;
    r.closedUs = reply.isEmpty() ? writtenUs + 200000 : lastByteUs;
    r.reply = reply;
    r.awaited = 9;
    rtu::judgeReply(r);
    return r;
}

QString cell(const TrafficModel &m, int row, int column, int role = Qt::DisplayRole)
{
    return m.data(m.index(row, column), role).toString();
}

// One request and its reply per pass, a millisecond apart; every third reply is missing.
void feed(TrafficModel &m, int exchanges)
{
    for (int i = 0; i < exchanges; ++i) {
        const qint64 t = qint64(i) * 1000;
        m.addSent(sent(t));
        m.addClosed(closed(t + 100, t + 600, i % 3 == 2 ? QByteArray() : Reply));
    }
}

} // namespace

class TestTrafficModel : public QObject {
    Q_OBJECT
private slots:
    void requestAndReplyRows();
    void bytesOutsideAnExchange();
    void portLostAndBack();
    void batchedAppends();
    void atMostTenThousandRows();
    void errorsOnly();
    void pauseSkipsAndCounts();
    void clear();
};

void TestTrafficModel::requestAndReplyRows()
{
    TrafficModel m;
    m.addSent(sent(5000000));
    m.addReceived(received(5004000, 1, Reply.left(4)));
    m.addReceived(received(5012000, 1, Reply.mid(4)));
    m.addClosed(closed(5001000, 5012345));
    m.addSent(sent(5300000));
    m.addClosed(closed(5301000, -1, QByteArray()));
    QCOMPARE(m.rowCount(), 0);
    m.flush();
    // The chunks of an open exchange make no rows of their own: its closing record holds them.
    QCOMPARE(m.rowCount(), 4);
    QCOMPARE(m.columnCount(), 8);
    const QStringList header{u"时间"_s, u"间隔"_s, u"方向"_s, u"端口"_s, u"含义"_s, u"长度"_s,
                             u"数据"_s, u"校验"_s};
    for (int c = 0; c < 8; ++c)
        QCOMPARE(m.headerData(c, Qt::Horizontal).toString(), header[c]);
    QCOMPARE(m.headerText(), header.join(u'\t'));

    const QRegularExpression clock(u"^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d$"_s);
    for (int row = 0; row < 4; ++row)
        QVERIFY2(clock.match(cell(m, row, TrafficModel::Time)).hasMatch(), qPrintable(cell(m, row, 0)));
    QCOMPARE(m.rowText(0).section(u'\t', 1),
             u"\t发送\tCOM1 /dev/pts/9\t读寄存器 地址 2 通道 4 起始 1 数量 2\t8\t02 04 04 01 00 02 21 08\t正确"_s);
    // A reply's interval runs from its request's last byte written, 11.345 ms before.
    QCOMPARE(m.rowText(1).section(u'\t', 1),
             u"11.3\t接收\tCOM1 /dev/pts/9\t读寄存器应答 地址 2 通道 4 数量 2: 25.01 -10.00\t9\t"
             "02 04 04 09 C5 FC 18 9A 2F\t正确"_s);
    // A request's interval runs from the row before it.
    QCOMPARE(cell(m, 2, TrafficModel::Interval), u"287.7"_s);
    QCOMPARE(m.rowText(3).section(u'\t', 1),
             u"200.0\t接收\tCOM1 /dev/pts/9\t未收到应答 (应为 9 字节)\t0\t\t无应答"_s);
    // Times follow the monotonic clock: the reply row 12.345 ms after its request.
    const QTime first = QTime::fromString(cell(m, 0, 0), u"hh:mm:ss.zzz"_s);
    const QTime reply = QTime::fromString(cell(m, 1, 0), u"hh:mm:ss.zzz"_s);
    QVERIFY(qAbs(first.msecsTo(reply) - 12) <= 1);

    // Rows other than 正确 are red, every column of them.
    for (int c = 0; c < 8; ++c) {
        QCOMPARE(m.data(m.index(1, c), Qt::ForegroundRole), QVariant());
        QCOMPARE(m.data(m.index(3, c), Qt::ForegroundRole).value<QColor>(), QColor(255, 0, 0));
    }
    QVERIFY(!m.marked(0) && !m.marked(1) && !m.marked(2) && m.marked(3));
    QCOMPARE(cell(m, 1, TrafficModel::Data, Qt::ToolTipRole), u"02 04 04 09 C5 FC 18 9A 2F"_s);
}

void TestTrafficModel::bytesOutsideAnExchange()
{
    TrafficModel m;
    m.addReceived(received(1000, 0, QByteArray::fromHex("0102")));
    m.flush();
    QCOMPARE(m.rowCount(), 1);
    QCOMPARE(m.rowText(0).section(u'\t', 2),
             u"接收\tCOM1 /dev/pts/9\t未知 (没有等待应答的请求)\t2\t01 02\t多余"_s);
    QVERIFY(m.marked(0));
}

void TestTrafficModel::portLostAndBack()
{
    TrafficModel m;
    rtu::LinkEvent lost;
    lost.kind = rtu::LinkEvent::Kind::Lost;
    lost.timeUs = 1000;
    lost.port = 3;
    lost.device = u"/dev/ttyUSB0"_s;
    lost.text = u"串口已断开"_s;
    lost.detail = u"设备已拔出"_s;
    rtu::LinkEvent back = lost;
    back.kind = rtu::LinkEvent::Kind::Reconnected;
    back.timeUs = 2501000;
    back.text = u"串口已重新连接"_s;
    back.detail.clear();
    m.addLinkEvent(lost);
    m.addLinkEvent(back);
    m.flush();
    QCOMPARE(m.rowCount(), 2);
    QCOMPARE(m.rowText(0).section(u'\t', 2), u"事件\tCOM3 /dev/ttyUSB0\t串口已断开：设备已拔出\t\t\t"_s);
    QVERIFY(m.marked(0));
    QCOMPARE(m.rowText(1).section(u'\t', 1), u"2500.0\t事件\tCOM3 /dev/ttyUSB0\t串口已重新连接\t\t\t"_s);
    QVERIFY(!m.marked(1));
}

void TestTrafficModel::batchedAppends()
{
    TrafficModel m;
    QSignalSpy inserts(&m, &QAbstractItemModel::rowsInserted);
    QSignalSpy updates(&m, &TrafficModel::updated);
    feed(m, 300);
    QVERIFY(m.hasQueued());
    QCOMPARE(m.rowCount(), 0);
    // The batch timer turns all 600 into rows at once.
    QTRY_COMPARE(m.rowCount(), 600);
    QCOMPARE(inserts.size(), 1);
    QCOMPARE(updates.size(), 1);
    QVERIFY(!m.hasQueued());
}

void TestTrafficModel::atMostTenThousandRows()
{
    TrafficModel m;
    feed(m, 4990);
    m.flush();
    QCOMPARE(m.rowCount(), 9980);
    // 30 more: the oldest 10 go first, in one removal.
    QSignalSpy removals(&m, &QAbstractItemModel::rowsRemoved);
    feed(m, 15);
    m.flush();
    QCOMPARE(m.rowCount(), TrafficModel::MaxRows);
    QCOMPARE(m.heldRows(), TrafficModel::MaxRows);
    QCOMPARE(removals.size(), 1);
    QCOMPARE(removals.first().at(1).toInt(), 0);
    QCOMPARE(removals.first().at(2).toInt(), 9);
    // Row 10 of before is row 0 now: the request of exchange 5.
    QCOMPARE(cell(m, 0, TrafficModel::Direction), u"发送"_s);
    QCOMPARE(cell(m, 0, TrafficModel::Interval), u"0.4"_s);
    QCOMPARE(cell(m, TrafficModel::MaxRows - 1, TrafficModel::Verdict), u"无应答"_s);
    // A batch larger than the limit keeps its newest rows.
    feed(m, 6000);
    m.flush();
    QCOMPARE(m.rowCount(), TrafficModel::MaxRows);
    QCOMPARE(cell(m, TrafficModel::MaxRows - 1, TrafficModel::Verdict), u"无应答"_s);
    QCOMPARE(cell(m, TrafficModel::MaxRows - 3, TrafficModel::Verdict), u"正确"_s);
}

void TestTrafficModel::errorsOnly()
{
    TrafficModel m;
    feed(m, 9); // replies 3, 6 and 9 are missing
    m.flush();
    QCOMPARE(m.rowCount(), 18);
    m.setErrorsOnly(true);
    QCOMPARE(m.rowCount(), 3);
    for (int row = 0; row < 3; ++row) {
        QCOMPARE(cell(m, row, TrafficModel::Verdict), u"无应答"_s);
        QVERIFY(m.marked(row));
    }
    // New rows are filtered as they come, and the oldest still go first at the limit.
    feed(m, 3);
    m.flush();
    QCOMPARE(m.rowCount(), 4);
    feed(m, 4990);
    m.flush();
    QCOMPARE(m.heldRows(), TrafficModel::MaxRows);
    QCOMPARE(m.rowCount(), 3 + 1 + 1663);
    m.setErrorsOnly(false);
    QCOMPARE(m.rowCount(), TrafficModel::MaxRows);
}

void TestTrafficModel::pauseSkipsAndCounts()
{
    TrafficModel m;
    feed(m, 1);
    m.setPaused(true);
    // What came before the pause is shown.
    QCOMPARE(m.rowCount(), 2);
    feed(m, 5);
    m.flush();
    QCOMPARE(m.rowCount(), 2);
    QCOMPARE(m.skipped(), 10);
    m.setPaused(false);
    feed(m, 1);
    m.flush();
    QCOMPARE(m.rowCount(), 4);
    QCOMPARE(m.skipped(), 10);
}

void TestTrafficModel::clear()
{
    TrafficModel m;
    feed(m, 3);
    m.flush();
    m.setPaused(true);
    feed(m, 1);
    m.setPaused(false);
    m.addSent(sent(100000000));
    m.clear();
    QCOMPARE(m.rowCount(), 0);
    QCOMPARE(m.skipped(), 0);
    QVERIFY(!m.hasQueued());
    // The first row after a clear has no row before it.
    m.addSent(sent(200000000));
    m.flush();
    QCOMPARE(m.rowCount(), 1);
    QCOMPARE(cell(m, 0, TrafficModel::Interval), QString());
}

QTEST_MAIN(TestTrafficModel)
#include "tst_trafficmodel.moc"
