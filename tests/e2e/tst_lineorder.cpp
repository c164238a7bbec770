// SPDX-License-Identifier: GPL-3.0-or-later
// The window against a module played on a pty that answers late, from another address, with
// bytes after its reply, or a line that never falls quiet: no reply is shown, logged or
// judged as fresh unless it answered its own request, and the monitor, the status bar and the
// readings log give the same verdict.

#include "ptywindow.h"
#include "scriptedpeer.h"

#include "acquisition/readinglog.h"
#include "acquisition/readingsfeed.h"
#include "modbus/framecodec.h"
#include "mscomm/road.h"
#include "monitor/monitorwindow.h"
#include "monitor/trafficmodel.h"

#include <QAction>
#include <QSignalSpy>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;
using app::TrafficModel;
using testsupport::PtyWindow;

namespace {

const QColor Red(255, 0, 0);
const QDateTime Now(QDate(2026, 12, 31), QTime(10, 0), Qt::OffsetFromUTC, 8 * 3600);

// A read reply of one register: address, function 4, and n hundredths of a degree.
QByteArray oneRegister(quint8 address, quint16 hundredths)
{
    QByteArray frame;
    frame.append(char(address)).append(char(0x04)).append(char(0x02));
    frame.append(char(hundredths >> 8)).append(char(hundredths & 0xFF));
    rtu::putCrc(frame, 4);
    return frame;
}

// Channel n reads n * 11.00 degrees, so a value names its channel.
QByteArray ownReply(int channel)
{
    return oneRegister(1, quint16(1100 * channel));
}

struct Window : PtyWindow {
    Window()
    {
        window->readingsFeed().clock = [] { return Now; };
        window->findChild<QAction *>(u"actLogReadings"_s)->trigger();
        window->findChild<QAction *>(u"actMonitor"_s)->trigger();
        setRequest(u"1"_s, u"4"_s, u"1"_s, u"1"_s, u"1"_s);
    }
    QByteArray log() const { return dir.read(u"log/"_s + acquisition::readingsLogName(Now.date())); }
    TrafficModel &monitor() const { return window->monitor()->model(); }
    QString cell(int row, int column) const { return monitor().data(monitor().index(row, column)).toString(); }
    // The received rows of the monitor: their meaning and verdict.
    QList<std::pair<QString, QString>> receivedRows() const
    {
        QList<std::pair<QString, QString>> rows;
        for (int r = 0; r < monitor().rowCount(); ++r) {
            if (cell(r, TrafficModel::Direction) == u"接收"_s)
                rows << std::pair{cell(r, TrafficModel::Meaning), cell(r, TrafficModel::Verdict)};
        }
        return rows;
    }
    QString linkText() const { return named<QLabel>(u"lblStaLink"_s)->text(); }
};

} // namespace

class TestLineOrder : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qRegisterMetaType<rtu::ExchangeRecord>(); }
    void lateReplyInTheNextChannel();
    void oneVerdict_data();
    void oneVerdict();
    void chatteringLine();
};

// Channel 1 answers 450 ms late, inside channel 2's exchange, and channel 2 answers 80 ms after
// its request, in order: channel 2's exchange holds two replies. Group 2 never shows channel 1's
// value as fresh and the log has no row of channel 2 with it; the other channels are read.
void TestLineOrder::lateReplyInTheNextChannel()
{
    Window w;
    QVERIFY(w.started);
    QList<std::pair<QString, QColor>> groupTwo;
    connect(w.box(kit::indexedName(u"txtValue2"_s, 0)), &QLineEdit::textChanged, w.window.get(),
            [&] { QTimer::singleShot(0, w.window.get(), [&] { groupTwo << std::pair{w.value(2, 0), w.colour(2, 0)}; }); });
    w.onRequest = [&](const QByteArray &request) {
        const int channel = quint8(request[2]);
        const int delay = channel == 1 ? 450 : channel == 2 ? 80 : 0;
        QTimer::singleShot(delay, w.window.get(), [&w, channel] { w.reply(ownReply(channel)); });
    };
    w.recordRequests();
    QSignalSpy doubtful(&w.window->road(), &rtu::Road::exchangeDoubtful);
    w.click(u"cmdOnceDo1"_s);
    QCOMPARE(w.requests.size(), 10);
    QCOMPARE(doubtful.size(), 1);
    QCOMPARE(w.colour(2, 0), Red);
    for (const auto &[text, colour] : groupTwo)
        QVERIFY2(text != u"11.00"_s || colour == Red, qPrintable(text));
    QCOMPARE(w.value(3, 0), u"33.00"_s);
    QCOMPARE(w.colour(3, 0), QColor(Qt::black));
    QTRY_VERIFY(w.log().contains(",1,10,1,11000,110.00\r\n"));
    const QByteArray log = w.log();
    QVERIFY2(!log.contains(",1,2,1,"), log.constData());
    QVERIFY(!log.contains(",1,1,1,"));
    QVERIFY(log.contains(",1,3,1,3300,33.00\r\n"));
    QTRY_VERIFY(w.receivedRows().contains(std::pair(u"应答之后又收到数据，上一应答存疑"_s, u"存疑"_s)));
}

// A single read answered from another address, with four bytes after a good reply (one piece),
// with a second reply 40 ms after the first, and well: the monitor's verdict, the status bar
// and the log agree, and only the doubtful reply gives its boxes back.
void TestLineOrder::oneVerdict_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QString>("verdict");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("logged");
    QTest::addColumn<QString>("shown");
    const QByteArray good = oneRegister(1, 2345);
    QTest::newRow("another address") << oneRegister(2, 2345) << QByteArray() << u"地址不符"_s
                                     << u"应答地址不符"_s << false << u"23.45"_s;
    QTest::newRow("four bytes after the reply") << good + QByteArray("\x01\x02\x03\x04", 4) << QByteArray()
                                                << u"多 4 字节"_s << u"应答后有多余字节"_s << false << u"23.45"_s;
    QTest::newRow("a second reply after it") << good << oneRegister(1, 1111) << u"存疑"_s
                                             << u"应答存疑（应答之后又收到数据）"_s << false << u"0"_s;
    QTest::newRow("good") << good << QByteArray() << u"正确"_s << u"通信正常"_s << true << u"23.45"_s;
}

void TestLineOrder::oneVerdict()
{
    QFETCH(QByteArray, reply);
    QFETCH(QByteArray, after);
    QFETCH(QString, verdict);
    QFETCH(QString, status);
    QFETCH(bool, logged);
    QFETCH(QString, shown);
    Window w;
    QVERIFY(w.started);
    w.onRequest = [&](const QByteArray &) {
        w.reply(reply);
        if (!after.isEmpty())
            QTimer::singleShot(40, w.window.get(), [&] { w.reply(after); });
    };
    w.recordRequests();
    QSignalSpy settled(&w.window->road(), &rtu::Road::exchangeSettled);
    w.click(u"comDoOnce"_s);
    QVERIFY(settled.wait(2000));
    QTRY_VERIFY(!w.receivedRows().isEmpty());
    const QString rowVerdict = after.isEmpty() ? w.receivedRows().first().second : w.receivedRows().last().second;
    QCOMPARE(rowVerdict, verdict);
    QVERIFY2(w.linkText().startsWith(status), qPrintable(w.linkText()));
    if (logged)
        QTRY_VERIFY(w.log().contains(",1,1,1,2345,23.45\r\n"));
    QTest::qWait(50); // a row would be written by now
    QVERIFY2(w.log().contains(",1,1,1,2345,23.45\r\n") == logged, w.log().constData());
    QCOMPARE(w.value(1, 0), shown);
    if (!after.isEmpty())
        QCOMPARE(w.colour(1, 0), Red);
}

// A byte every 50 ms: a single read never shows noise in a box, even long after, the bytes after
// its hold are extra in the monitor; the next click waits a bounded time, says the line is never
// quiet and sends.
void TestLineOrder::chatteringLine()
{
    Window w;
    QVERIFY(w.started);
    w.setRequest(u"1"_s, u"4"_s, u"1"_s, u"16"_s, u"3"_s);
    testsupport::ChatteringPeer noise(w.pty, 50);
    w.click(u"comDoOnce"_s);
    // Long enough for 37 bytes of noise, a whole reply's length.
    QTRY_VERIFY_WITH_TIMEOUT(noise.sent() >= 45, 5000);
    for (int k = 0; k < 16; ++k)
        QVERIFY2(w.value(3, k) != u"218.45"_s, qPrintable(w.value(3, k)));
    QTRY_VERIFY(w.receivedRows().contains(std::pair(u"多余 (等待已结束，不属于任何请求)"_s, u"多余"_s)));

    QElapsedTimer clock;
    clock.start();
    w.click(u"comDoOnce"_s);
    const qint64 took = clock.elapsed();
    QVERIFY2(took < rtu::QuietLine::LongestWaitMs + 1000, qPrintable(QString::number(took)));
    QTRY_COMPARE(noise.received().size(), 16);
    QCOMPARE(w.linkText(), u"线路上一直有数据，请检查接线或其它主站"_s);
    noise.stop();
    for (int k = 0; k < 16; ++k)
        QVERIFY(w.value(3, k) != u"218.45"_s);
}

QTEST_MAIN(TestLineOrder)
#include "tst_lineorder.moc"
