// SPDX-License-Identifier: GPL-3.0-or-later
// The single-channel read, its counter loop, the decoder's boxes and the ten-channel read, on a
// real window whose module is played by the test over a pty.

#include "hex.h"
#include "ptywindow.h"

#include "mscomm/waitms.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

using testsupport::hex;

namespace {

// The module of these tests answers at address 2; every request it gets is recorded.
struct PlayedModule : testsupport::PtyWindow {
    PlayedModule() : PtyWindow("10,2,16,2\r\n") { recordRequests(); }
};

const QColor Red(255, 0, 0);
const QColor Black(0, 0, 0);

// 02 04 04 09 C4 FF 38 CA C7: registers 0x09C4 (25.00) and 0xFF38 (-2.00), then the CRC.
const char *const DocumentedReply = "02 04 04 09 C4 FF 38 CA C7";

} // namespace

class TestAcquisitionPanel : public QObject {
    Q_OBJECT
private slots:
    void init();

    void request_data();
    void request();
    void replyIntoGroup_data();
    void replyIntoGroup();
    void replyShownInsideWait();
    void replyOnTheLine_data();
    void replyOnTheLine();
    void portClosed();
    void refusedBeforeSending_data();
    void refusedBeforeSending();

    void counterLoop();
    void counterTickMeetsBadText();
    void loopPeriods_data();
    void loopPeriods();
    void loopTimersAfterClick_data();
    void loopTimersAfterClick();

    void tenChannels();
    void tenChannelsPortClosed();
    void stopDuringRead();
    void loopReadsBackToBack();
    void readNestedInLoopRead();
    void oneReadNestedInLoopRead();
    void tenChannelsMeetBadText();
    void closeDuringRead();
};

void TestAcquisitionPanel::init()
{
    rtu::setQuitting(false);
}

void TestAcquisitionPanel::request_data()
{
    QTest::addColumn<QStringList>("boxes"); // station, function, start, count, channel
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<int>("replyLength");
    QTest::newRow("0204040100022108") << QStringList{"2", "4", "1", "2", "4"}
                                      << hex("02 04 04 01 00 02 21 08") << 9;
    QTest::newRow("count0-replylength5") << QStringList{"2", "4", "1", "0", "4"}
                                         << hex("02 04 04 01 00 00 A0 C9") << 5;
    QTest::newRow("2.7-gives-2") << QStringList{"2.7", "4.2", "1.99", "2.5", "4.5"}
                                 << hex("02 04 04 01 00 02 21 08") << 9;
    QTest::newRow("channel1.5-asks-1") << QStringList{"2", "4", "1", "2", "1.5"}
                                       << hex("02 04 01 01 00 02 21 C4") << 9;
}

void TestAcquisitionPanel::request()
{
    QFETCH(QStringList, boxes);
    QFETCH(QByteArray, frame);
    QFETCH(int, replyLength);
    PlayedModule m;
    QVERIFY(m.started);
    m.setRequest(boxes[0], boxes[1], boxes[2], boxes[3], boxes[4]);
    m.link().CommandKind = 16;

    m.click(QStringLiteral("comDoOnce"));
    QTRY_COMPARE(m.requests.size(), 1);
    QCOMPARE(m.requests.first(), frame);
    QCOMPARE(m.text(QStringLiteral("txtCommand")), QString::fromLatin1(frame.toHex(' ').toUpper() + ' '));
    QCOMPARE(m.link().CommandText, m.text(QStringLiteral("txtCommand")));
    QCOMPARE(m.link().CommandKind, qint16(1));
    QCOMPARE(int(m.link().ReplyLength), replyLength);
    QCOMPARE(m.port()->rThreshold(), replyLength);
    // No answer: the yellow image stays, nothing is shown.
    QCOMPARE(m.frontImage(), QStringLiteral("ImgYellow"));
    QCOMPARE(m.state(), QString());
}

void TestAcquisitionPanel::replyIntoGroup_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("channelAtReply"); // the channel box when the reply arrives
    QTest::addColumn<int>("group");              // 0: no group
    QTest::addColumn<QStringList>("values");     // boxes 0, 1, ... of that group

    const QByteArray documented = hex(DocumentedReply);
    // Sixteen registers are decoded whatever was asked: the CRC pair CA C7 is the third.
    const QStringList documentedValues{"25.00", "-2.00", "-136.25"};
    QTest::newRow("channel4-group4") << documented << "2" << "4" << 4 << documentedValues;
    QTest::newRow("box-changed-to-2-meanwhile") << documented << "2" << "2" << 2 << documentedValues;
    QTest::newRow("1.5-rounds-to-group2") << documented << "2" << "1.5" << 2 << documentedValues;
    QTest::newRow("2.5-rounds-to-group2") << documented << "2" << "2.5" << 2 << documentedValues;
    QTest::newRow("3.5-rounds-to-group4") << documented << "2" << "3.5" << 4 << documentedValues;
    QTest::newRow("0-no-group") << documented << "2" << "0" << 0 << QStringList{};
    QTest::newRow("7-no-group") << documented << "2" << "7" << 0 << QStringList{};
    QTest::newRow("256-no-group") << documented << "2" << "256" << 0 << QStringList{};
    QTest::newRow("not-a-number-no-group") << documented << "2" << "abc" << 0 << QStringList{};
    QTest::newRow("9C40-9C41-FFFF") << hex("02 04 06 9C 40 9C 41 FF FF 17 C4") << "3" << "3" << 3
                                    << QStringList{"400.00", "-255.35", "0.00", "60.84"};
    // Count 0: the reply is five bytes, too short for the decoder; only txtState shows it.
    QTest::newRow("5-byte-reply") << hex("02 04 00 D2 C0") << "0" << "4" << 0 << QStringList{};
}

void TestAcquisitionPanel::replyIntoGroup()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, count);
    QFETCH(QString, channelAtReply);
    QFETCH(int, group);
    QFETCH(QStringList, values);
    PlayedModule m;
    QVERIFY(m.started);
    m.setRequest("2", "4", "1", count, "4");
    for (int g = 1; g <= 6; ++g)
        kit::paintGroupRed(m.window.get(), g);
    m.onRequest = [&](const QByteArray &) {
        m.set(QStringLiteral("txtChannel"), channelAtReply);
        m.reply(reply);
    };

    m.click(QStringLiteral("comDoOnce"));
    QCOMPARE(m.requests.size(), 1);
    QCOMPARE(m.state(), QString::fromLatin1(' ' + reply.toHex(' ').toUpper()));
    QCOMPARE(m.frontImage(), QStringLiteral("imgConnected"));
    for (int g = 1; g <= 6; ++g) {
        for (int k = 0; k < 16; ++k) {
            const bool filled = g == group && k < values.size();
            QCOMPARE(m.value(g, k), filled ? values[k] : QStringLiteral("0"));
            QCOMPARE(m.colour(g, k), filled ? Black : Red);
        }
    }
    QCOMPARE(m.port()->inBufferCount(), 0);
}

// The reply is on the window while the read still waits, long before its 200 ms are up.
void TestAcquisitionPanel::replyShownInsideWait()
{
    PlayedModule m;
    QVERIFY(m.started);
    m.setRequest("2", "4", "1", "2", "4");
    QElapsedTimer clock;
    qint64 written = -1;
    qint64 shown = -1;
    m.onRequest = [&](const QByteArray &) {
        m.reply(hex(DocumentedReply));
        written = clock.elapsed();
    };
    connect(m.named<QPlainTextEdit>(QStringLiteral("txtState")), &QPlainTextEdit::textChanged, this,
            [&] {
                if (shown < 0 && !m.state().isEmpty())
                    shown = clock.elapsed();
            });
    clock.start();
    m.click(QStringLiteral("comDoOnce"));
    const qint64 returned = clock.elapsed();
    QVERIFY(written >= 0 && shown >= written);
    QVERIFY2(shown - written < 50, qPrintable(QString::number(shown - written)));
    QCOMPARE(m.value(4, 0), QStringLiteral("25.00"));
    QVERIFY(returned >= 199); // the tick counter counts whole milliseconds
    QVERIFY(shown < 200);
}

void TestAcquisitionPanel::replyOnTheLine_data()
{
    QTest::addColumn<QList<int>>("pieces"); // sizes, 30 ms apart
    QTest::addColumn<QByteArray>("extra");  // after the reply, in its last piece
    QTest::addColumn<bool>("shown");
    QTest::newRow("whole") << QList<int>{9} << QByteArray() << true;
    QTest::newRow("three-pieces") << QList<int>{3, 3, 3} << QByteArray() << true;
    QTest::newRow("two-extra-bytes-dropped") << QList<int>{11} << hex("AA BB") << true;
    // Eight of nine bytes never reach the threshold: dropped after the wait, nothing shown.
    QTest::newRow("short-ending-inside-pair") << QList<int>{8} << QByteArray() << false;
}

void TestAcquisitionPanel::replyOnTheLine()
{
    QFETCH(QList<int>, pieces);
    QFETCH(QByteArray, extra);
    QFETCH(bool, shown);
    PlayedModule m;
    QVERIFY(m.started);
    m.setRequest("2", "4", "1", "2", "2");
    m.onRequest = [&](const QByteArray &) {
        m.replyInPieces(hex(DocumentedReply) + extra, pieces, 30);
    };

    m.click(QStringLiteral("comDoOnce"));
    QCOMPARE(m.state(), shown ? QStringLiteral(" 02 04 04 09 C4 FF 38 CA C7") : QString());
    QCOMPARE(m.value(2, 0), shown ? QStringLiteral("25.00") : QStringLiteral("0"));
    QCOMPARE(m.value(2, 1), shown ? QStringLiteral("-2.00") : QStringLiteral("0"));
    QCOMPARE(m.frontImage(), shown ? QStringLiteral("imgConnected") : QStringLiteral("ImgYellow"));
    QCOMPARE(m.port()->inBufferCount(), 0);
}

void TestAcquisitionPanel::portClosed()
{
    PlayedModule m;
    QVERIFY(m.started);
    m.setRequest("2", "4", "1", "2", "4");
    m.set(QStringLiteral("txtCommand"), QStringLiteral("old"));
    m.named<QPlainTextEdit>(QStringLiteral("txtState"))->setPlainText(QStringLiteral(" 01"));
    m.link().CommandKind = 3;
    m.link().ReplyLength = 21;
    kit::bringToFront(m.window.get(), QStringLiteral("imgConnected"));
    m.port()->setPortOpen(false);

    m.click(QStringLiteral("comDoOnce"));
    QCOMPARE(m.text(QStringLiteral("txtCommand")), QString());
    QCOMPARE(m.state(), QString());
    QCOMPARE(m.link().CommandKind, qint16(3));
    QCOMPARE(m.link().ReplyLength, qint16(21));
    QCOMPARE(m.frontImage(), QStringLiteral("imgConnected"));
    QTest::qWait(50); // what a read would have sent by now
    QCOMPARE(m.requests.size(), 0);
}

void TestAcquisitionPanel::refusedBeforeSending_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("boxName");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    const QString one = QStringLiteral("comDoOnce");
    const QString ten = QStringLiteral("cmdOnceDo1");
    QTest::newRow("station-abc") << one << "txtStationID" << "abc"
                                 << "设备地址必须是0到255之间的数字，请检查后再操作";
    QTest::newRow("function-256") << one << "txtFunID" << "256"
                                  << "功能码必须是0到255之间的数字，请检查后再操作";
    QTest::newRow("start-minus-0.5") << one << "txtStartID" << "-0.5"
                                     << "超始地址必须是0到255之间的数字，请检查后再操作";
    QTest::newRow("count-empty") << one << "txtDataLength" << ""
                                 << "数据长度必须是0到255之间的数字，请检查后再操作";
    QTest::newRow("channel-1e2") << one << "txtChannel" << "1e2"
                                 << "通道号必须是0到255之间的数字，请检查后再操作";
    QTest::newRow("ten-station-300") << ten << "txtStationID" << "300"
                                     << "设备地址必须是0到255之间的数字，请检查后再操作";
    QTest::newRow("ten-count-x") << ten << "txtDataLength" << "x"
                                 << "数据长度必须是0到255之间的数字，请检查后再操作";
}

void TestAcquisitionPanel::refusedBeforeSending()
{
    QFETCH(QString, button);
    QFETCH(QString, boxName);
    QFETCH(QString, text);
    QFETCH(QString, message);
    PlayedModule m;
    QVERIFY(m.started);
    m.setRequest("2", "4", "1", "2", "4");
    m.set(boxName, text);
    m.set(QStringLiteral("txtCommand"), QStringLiteral("old"));
    m.link().CommandKind = 3;

    m.click(button);
    QCOMPARE(m.prompt.calls.size(), 1);
    QCOMPARE(m.prompt.calls[0].title, QStringLiteral("系统提示"));
    QCOMPARE(m.prompt.calls[0].text, message);
    QCOMPARE(m.prompt.calls[0].icon, kit::PromptIcon::Warning);
    QCOMPARE(m.text(QStringLiteral("txtCommand")), QStringLiteral("old"));
    QCOMPARE(m.link().CommandKind, qint16(3));
    QTest::qWait(50); // what a read would have sent by now
    QCOMPARE(m.requests.size(), 0);
}

void TestAcquisitionPanel::counterLoop()
{
    PlayedModule m;
    QVERIFY(m.started);
    m.setRequest("2", "4", "1", "2", "3");
    m.set(kit::indexedName(QStringLiteral("txtTimerSet"), 0), QStringLiteral("60000"));
    m.onRequest = [&](const QByteArray &) { m.reply(hex(DocumentedReply)); };
    auto *timer2 = m.timer(QStringLiteral("Timer2"));
    auto *timer7 = m.timer(QStringLiteral("Timer7"));
    timer7->setEnabled(true);

    m.click(QStringLiteral("cmdOneM"));
    QCOMPARE(m.counter(), QStringLiteral("1"));
    QVERIFY(timer2->enabled());
    QCOMPARE(timer2->interval(), 60000);
    QVERIFY(!timer7->enabled());

    // A tick sends the request of the boxes for the channel box, like a one-read click.
    m.set(QStringLiteral("txtChannel"), QStringLiteral("5"));
    for (int tick = 0; tick < 3; ++tick)
        emit timer2->Timer();
    QCOMPARE(m.counter(), QStringLiteral("4"));
    QCOMPARE(m.requests.size(), 3);
    QCOMPARE(m.requests.last(), hex("02 04 05 01 00 02 20 F4"));
    QCOMPARE(m.value(5, 0), QStringLiteral("25.00"));
    QCOMPARE(m.link().CurrentChannel, quint8(0)); // a tick leaves it as it was

    m.named<QLabel>(QStringLiteral("lblCounter"))->setText(QStringLiteral("65535"));
    emit timer2->Timer();
    QCOMPARE(m.counter(), QStringLiteral("65536"));
    emit timer2->Timer();
    QCOMPARE(m.counter(), QStringLiteral("1"));

    m.link().PortOk = false;
    emit timer2->Timer();
    QCOMPARE(m.counter(), QStringLiteral("1"));

    m.click(QStringLiteral("cmdStopOnce"));
    QVERIFY(!timer2->enabled());
    QCOMPARE(m.counter(), QStringLiteral("1"));
}

void TestAcquisitionPanel::counterTickMeetsBadText()
{
    PlayedModule m;
    QVERIFY(m.started);
    m.setRequest("2", "4", "1", "2", "3");
    m.set(kit::indexedName(QStringLiteral("txtTimerSet"), 0), QStringLiteral("20"));
    m.click(QStringLiteral("cmdOneM"));
    QTRY_VERIFY(m.requests.size() >= 1);

    m.set(QStringLiteral("txtChannel"), QStringLiteral("通道"));
    QTRY_VERIFY(!m.timer(QStringLiteral("Timer2"))->enabled());
    const auto sent = m.requests.size();
    QTest::qWait(300); // several periods: no more ticks, no more messages
    QCOMPARE(m.prompt.texts(),
             QStringList{QStringLiteral("通道号必须是0到255之间的数字，采集已停止，请检查后再操作")});
    QCOMPARE(m.requests.size(), sent);
}

void TestAcquisitionPanel::loopPeriods_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("period");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("interval");
    QTest::newRow("one-period-0") << "cmdOneM" << "0" << true << 0;
    QTest::newRow("one-period-65535") << "cmdOneM" << "65535" << true << 65535;
    QTest::newRow("one-period-65536") << "cmdOneM" << "65536" << false << 0;
    QTest::newRow("one-period-1.5") << "cmdOneM" << "1.5" << false << 0;
    QTest::newRow("ten-period-0") << "CmdReadDataCircle" << "0" << true << 0;
    QTest::newRow("ten-period-minus1") << "CmdReadDataCircle" << "-1" << false << 0;
    QTest::newRow("ten-period-text") << "CmdReadDataCircle" << "三秒" << false << 0;
}

void TestAcquisitionPanel::loopPeriods()
{
    QFETCH(QString, button);
    QFETCH(QString, period);
    QFETCH(bool, accepted);
    QFETCH(int, interval);
    PlayedModule m;
    QVERIFY(m.started);
    const bool ten = button == QLatin1String("CmdReadDataCircle");
    m.set(kit::indexedName(QStringLiteral("txtTimerSet"), ten ? 1 : 0), period);
    auto *loop = m.timer(ten ? QStringLiteral("Timer7") : QStringLiteral("Timer2"));
    auto *other = m.timer(ten ? QStringLiteral("Timer2") : QStringLiteral("Timer7"));
    other->setInterval(60000);
    other->setEnabled(true);

    m.click(button);
    QCOMPARE(loop->enabled(), accepted);
    QCOMPARE(other->enabled(), !accepted);
    if (accepted) {
        QCOMPARE(loop->interval(), interval);
        QCOMPARE(loop->isTicking(), interval > 0);
        QVERIFY(m.prompt.calls.isEmpty());
    } else {
        QCOMPARE(m.prompt.texts(),
                 QStringList{QStringLiteral("定时时长必须是0到65535之间的整数，请检查后再操作")});
    }
}

// Each button of the two frames stops exactly the loops it is meant to: a one read leaves the
// counter loop running, and a stop button touches only its own timer.
void TestAcquisitionPanel::loopTimersAfterClick_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("timer2");   // enabled afterwards
    QTest::addColumn<bool>("timer7");   // enabled afterwards
    QTest::addColumn<int>("interval7"); // period of Timer7 afterwards
    QTest::newRow("comDoOnce-stops-Timer7-only") << "comDoOnce" << true << false << 60000;
    QTest::newRow("cmdOneM-stops-Timer7") << "cmdOneM" << true << false << 60000;
    QTest::newRow("cmdStopOnce-stops-Timer2-only") << "cmdStopOnce" << false << true << 60000;
    QTest::newRow("cmdOnceDo1-stops-Timer2-only") << "cmdOnceDo1" << false << true << 60000;
    QTest::newRow("CmdReadDataCircle-stops-Timer2") << "CmdReadDataCircle" << false << true << 50000;
    QTest::newRow("cmdStopCircle-period-0-both-left-enabled") << "cmdStopCircle" << true << true << 0;
}

void TestAcquisitionPanel::loopTimersAfterClick()
{
    QFETCH(QString, button);
    QFETCH(bool, timer2);
    QFETCH(bool, timer7);
    QFETCH(int, interval7);
    PlayedModule m;
    QVERIFY(m.started);
    // A closed port ends both reads at once; the timers are set before the port is looked at.
    m.port()->setPortOpen(false);
    m.set(kit::indexedName(QStringLiteral("txtTimerSet"), 0), QStringLiteral("40000"));
    m.set(kit::indexedName(QStringLiteral("txtTimerSet"), 1), QStringLiteral("50000"));
    for (const char *name : {"Timer2", "Timer7"}) {
        auto *loop = m.timer(QLatin1String(name));
        loop->setInterval(60000);
        loop->setEnabled(true);
    }

    m.click(button);
    QCOMPARE(m.timer(QStringLiteral("Timer2"))->enabled(), timer2);
    QCOMPARE(m.timer(QStringLiteral("Timer7"))->enabled(), timer7);
    QCOMPARE(m.timer(QStringLiteral("Timer7"))->interval(), interval7);
    QVERIFY(m.prompt.calls.isEmpty());
}

// Data length 2. Channel 2's reply ends inside its second register, channel 3 does not
// answer, channel 4 sends five bytes; the others answer with their two registers.
void TestAcquisitionPanel::tenChannels()
{
    PlayedModule m;
    QVERIFY(m.started);
    m.setRequest("2", "4", "1", "2", "4");
    m.named<QPlainTextEdit>(QStringLiteral("txtState"))->setPlainText(QStringLiteral("old"));
    for (int k = 16; k < 26; ++k)
        kit::setTextColor(m.box(kit::indexedName(QStringLiteral("txtValue1"), k)), Qt::blue);
    m.timer(QStringLiteral("Timer2"))->setEnabled(true);
    m.link().CommandKind = 16;
    m.onRequest = [&](const QByteArray &request) {
        const int channel = quint8(request[2]);
        QByteArray reply = hex("02 04 04 09 C4 FF 38 CA C7");
        reply[4] = char(channel); // register 0 reads 0x09nn
        if (channel == 2)
            reply.truncate(6);
        else if (channel == 4)
            reply = hex("02 04 00 D2 C0");
        if (channel != 3)
            m.reply(reply);
    };
    QElapsedTimer clock;
    clock.start();
    m.click(QStringLiteral("cmdOnceDo1"));
    QVERIFY(clock.elapsed() >= 3000);

    QCOMPARE(m.requests.size(), 10);
    QCOMPARE(m.requests.first(), hex("02 04 01 01 00 02 21 C4"));
    QCOMPARE(m.requests.last(), hex("02 04 0A 01 00 02 23 E0"));
    for (int c = 1; c <= 10; ++c)
        QCOMPARE(int(quint8(m.requests[c - 1][2])), c);
    for (int g = 1; g <= 6; ++g) {
        const int filled = g == 2 ? 1 : g == 3 || g == 4 ? 0 : 2;
        for (int k = 0; k < 16; ++k) {
            QString expected = QStringLiteral("0");
            if (k == 0 && filled > 0)
                expected = QString::number((0x0900 + g) / 100.0, 'f', 2);
            if (k == 1 && filled > 1)
                expected = QStringLiteral("-2.00");
            QCOMPARE(m.value(g, k), expected);
            QCOMPARE(m.colour(g, k), k < filled ? Black : Red);
        }
    }
    QCOMPARE(m.colour(1, 16), QColor(Qt::blue));
    QCOMPARE(m.text(QStringLiteral("txtChannel")), QStringLiteral("10"));
    QCOMPARE(m.text(QStringLiteral("txtCommand")), QStringLiteral("02 04 0A 01 00 02 23 E0 "));
    QCOMPARE(m.state(), QStringLiteral(" 02 04 04 09 0A FF 38 CA C7"));
    QCOMPARE(m.frontImage(), QStringLiteral("ImgYellow"));
    QCOMPARE(m.link().CurrentChannel, quint8(11));
    QCOMPARE(m.link().CommandKind, qint16(16));
    QCOMPARE(m.port()->rThreshold(), 0);
    QVERIFY(!m.timer(QStringLiteral("Timer2"))->enabled());
}

void TestAcquisitionPanel::tenChannelsPortClosed()
{
    PlayedModule m;
    QVERIFY(m.started);
    m.set(QStringLiteral("txtCommand"), QStringLiteral("old"));
    m.named<QPlainTextEdit>(QStringLiteral("txtState"))->setPlainText(QStringLiteral(" 01"));
    m.timer(QStringLiteral("Timer2"))->setEnabled(true);
    kit::bringToFront(m.window.get(), QStringLiteral("imgNotConnected"));
    m.port()->setPortOpen(false);

    m.click(QStringLiteral("cmdOnceDo1"));
    QCOMPARE(m.text(QStringLiteral("txtCommand")), QString());
    QCOMPARE(m.state(), QString());
    QVERIFY(!m.timer(QStringLiteral("Timer2"))->enabled());
    QCOMPARE(m.frontImage(), QStringLiteral("imgNotConnected"));
    QCOMPARE(m.text(QStringLiteral("txtChannel")), QStringLiteral("4"));
    QCOMPARE(m.colour(1, 0), Black);
}

// cmdStopCircle during a loop's read: that read runs all ten channels, no read follows.
void TestAcquisitionPanel::stopDuringRead()
{
    PlayedModule m;
    QVERIFY(m.started);
    m.set(kit::indexedName(QStringLiteral("txtTimerSet"), 1), QStringLiteral("50"));
    m.onRequest = [&](const QByteArray &request) {
        if (request[2] == 3)
            QTimer::singleShot(0, m.window.get(), [&] { m.click(QStringLiteral("cmdStopCircle")); });
    };
    m.click(QStringLiteral("CmdReadDataCircle"));
    auto *timer7 = m.timer(QStringLiteral("Timer7"));
    QTRY_VERIFY_WITH_TIMEOUT(timer7->interval() == 0, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(m.text(QStringLiteral("txtChannel")), QStringLiteral("10"), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(m.link().CurrentChannel, quint8(11), 2000);
    QTest::qWait(400); // more than one old period and a channel's wait
    QCOMPARE(m.requests.size(), 10);
    QVERIFY(timer7->enabled());
    QVERIFY(!timer7->isTicking());
}

// A read takes 3 s; with a 1 s period the next read follows at once, not a period later.
void TestAcquisitionPanel::loopReadsBackToBack()
{
    PlayedModule m;
    QVERIFY(m.started);
    m.set(kit::indexedName(QStringLiteral("txtTimerSet"), 1), QStringLiteral("1000"));
    QElapsedTimer clock;
    QList<qint64> at;
    m.onRequest = [&](const QByteArray &) {
        at << clock.elapsed();
        if (at.size() == 12)
            m.click(QStringLiteral("cmdStopCircle"));
    };
    clock.start();
    m.click(QStringLiteral("CmdReadDataCircle"));
    QTRY_VERIFY_WITH_TIMEOUT(m.requests.size() == 20 && m.link().CurrentChannel == 11, 10000);
    QTest::qWait(400);
    QCOMPARE(m.requests.size(), 20);
    // Channel 10's wait, then channel 1 of the next read.
    QVERIFY2(at[10] - at[9] < 700, qPrintable(QString::number(at[10] - at[9])));
    // The tick counter counts whole milliseconds and the requests are seen through the pty, so
    // the 300 ms wait can look a few milliseconds shorter from here.
    QVERIFY2(at[10] - at[9] >= 290, qPrintable(QString::number(at[10] - at[9])));
}

// A click on cmdOnceDo1 inside a loop's read runs its own ten channels; the interrupted read
// then finds the channel past 10 and ends.
void TestAcquisitionPanel::readNestedInLoopRead()
{
    PlayedModule m;
    QVERIFY(m.started);
    m.setRequest("2", "4", "1", "2", "4");
    m.set(kit::indexedName(QStringLiteral("txtTimerSet"), 1), QStringLiteral("50"));
    bool clicked = false;
    m.onRequest = [&](const QByteArray &request) {
        if (request[2] == 3 && !clicked) {
            clicked = true;
            m.click(QStringLiteral("cmdStopCircle"));
            QTimer::singleShot(0, m.window.get(), [&] { m.click(QStringLiteral("cmdOnceDo1")); });
        }
    };
    m.click(QStringLiteral("CmdReadDataCircle"));
    QTRY_VERIFY_WITH_TIMEOUT(m.requests.size() >= 13 && m.link().CurrentChannel == 12, 10000);
    QTest::qWait(400);
    QList<int> channels;
    for (const QByteArray &request : m.requests)
        channels << quint8(request[2]);
    QCOMPARE(channels, (QList<int>{1, 2, 3, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    QCOMPARE(m.text(QStringLiteral("txtChannel")), QStringLiteral("10"));
}

// A one-read click inside the ten-channel loop's read stops the loop; its reply goes to the
// group that the channel box names then, and the interrupted read ends after its channel: its
// requests and the single read's never share the line.
void TestAcquisitionPanel::oneReadNestedInLoopRead()
{
    PlayedModule m;
    QVERIFY(m.started);
    m.setRequest("2", "4", "1", "2", "4");
    m.set(kit::indexedName(QStringLiteral("txtTimerSet"), 1), QStringLiteral("50"));
    bool clicked = false;
    m.onRequest = [&](const QByteArray &request) {
        m.reply(hex(DocumentedReply));
        if (request[2] == 2 && !clicked) {
            clicked = true;
            QTimer::singleShot(0, m.window.get(), [&] { m.click(QStringLiteral("comDoOnce")); });
        }
    };
    m.click(QStringLiteral("CmdReadDataCircle"));
    QTRY_VERIFY_WITH_TIMEOUT(m.requests.size() >= 3, 10000);
    QTest::qWait(700);
    QCOMPARE(m.requests.size(), 3);
    QCOMPARE(m.requests[2], hex("02 04 02 01 00 02 21 80")); // the channel box said 2
    QVERIFY(!m.timer(QStringLiteral("Timer7"))->enabled());
    QCOMPARE(m.text(QStringLiteral("txtChannel")), QStringLiteral("2"));
    for (int g = 1; g <= 2; ++g)
        QCOMPARE(m.value(g, 0), QStringLiteral("25.00"));
    for (int g = 3; g <= 6; ++g)
        QCOMPARE(m.value(g, 0), QStringLiteral("0"));
}

// Text typed into a request box while the loop reads: the loop stops with one message.
void TestAcquisitionPanel::tenChannelsMeetBadText()
{
    PlayedModule m;
    QVERIFY(m.started);
    m.setRequest("2", "4", "1", "2", "4");
    m.set(kit::indexedName(QStringLiteral("txtTimerSet"), 1), QStringLiteral("50"));
    m.onRequest = [&](const QByteArray &request) {
        if (request[2] == 2)
            m.set(QStringLiteral("txtStartID"), QStringLiteral("1..2"));
    };
    m.click(QStringLiteral("CmdReadDataCircle"));
    QTRY_VERIFY_WITH_TIMEOUT(!m.timer(QStringLiteral("Timer7"))->enabled(), 5000);
    QTest::qWait(700);
    QCOMPARE(m.requests.size(), 2);
    QCOMPARE(m.prompt.texts(),
             QStringList{QStringLiteral("超始地址必须是0到255之间的数字，采集已停止，请检查后再操作")});
}

void TestAcquisitionPanel::closeDuringRead()
{
    PlayedModule m;
    QVERIFY(m.started);
    m.window->show();
    m.onRequest = [&](const QByteArray &request) {
        if (request[2] == 2)
            QTimer::singleShot(0, m.window.get(), &QWidget::close);
    };
    QElapsedTimer clock;
    clock.start();
    m.click(QStringLiteral("cmdOnceDo1"));
    QVERIFY(clock.elapsed() < 1500);
    QCOMPARE(m.requests.size(), 2);
    QVERIFY(rtu::isQuitting());
    rtu::setQuitting(false);
}

QTEST_MAIN(TestAcquisitionPanel)
#include "tst_acquisitionpanel.moc"
