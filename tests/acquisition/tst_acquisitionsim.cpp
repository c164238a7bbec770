// SPDX-License-Identifier: GPL-3.0-or-later
// Temperatures from qt6400-sim into the value groups: one read, the ten-channel read and both
// loops, with the simulator's faults shaping the replies.

#include "windowfixture.h"

#include "mscomm/formtimer.h"

#include <QLabel>
#include <QTest>

using testsupport::WindowFixture;

namespace {

// The tests tell the boxes apart by these two colours: black on a box that received a temperature,
// red on one that did not.
const QColor Red(255, 0, 0);
const QColor Black(0, 0, 0);

// Drift is set to 0 so that a pinned reading keeps its exact value and the expected texts can be
// compared literally. Each pin becomes its own --reading pair; "4:1=25.00" puts 25.00 on channel
// 4, sensor 1.
QStringList steady(const QStringList &pins)
{
    QStringList args{QStringLiteral("--drift"), QStringLiteral("0")};
    for (const QString &pin : pins)
        args << QStringLiteral("--reading") << pin;
    return args;
}

// Boxes count from 0 but the simulator's sensors from 1, so group 4 with k 0 shows the reading
// pinned as 4:1.
QString value(const WindowFixture &w, int group, int k)
{
    return w.box(kit::indexedName(QStringLiteral("txtValue%1").arg(group), k))->text();
}

QColor colour(const WindowFixture &w, int group, int k)
{
    return kit::textColor(w.box(kit::indexedName(QStringLiteral("txtValue%1").arg(group), k)));
}

// Station 1, function 4 and start 1 stay fixed, so a test varies just the register count and the
// channel.
void setRequest(const WindowFixture &w, const QString &count, const QString &channel)
{
    w.box(QStringLiteral("txtStationID"))->setText(QStringLiteral("1"));
    w.box(QStringLiteral("txtFunID"))->setText(QStringLiteral("4"));
    w.box(QStringLiteral("txtStartID"))->setText(QStringLiteral("1"));
    w.box(QStringLiteral("txtDataLength"))->setText(count);
    w.box(QStringLiteral("txtChannel"))->setText(channel);
}

} // namespace

// Each test starts a WindowFixture with simulator arguments, fills the request boxes, clicks a
// button and checks the value boxes, their colours and the command and reply texts. The single
// read and the ten-channel read are checked as soon as click() returns, so their handlers must
// finish the exchange before returning. The loops run on timers and are waited for with the QTRY
// macros.
class TestAcquisitionSim : public QObject {
    Q_OBJECT
private slots:
    void oneRead_data();
    void oneRead();
    void tenChannels();
    void loopsShowTemperatures();
};

void TestAcquisitionSim::oneRead_data()
{
    QTest::addColumn<QStringList>("simArgs");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QStringList>("values"); // boxes 0, 1, ... of group 4

    const QStringList pins{"4:1=25.00", "4:2=-2.00"};
    // The channel is the third byte, ahead of the start: 01 04, then channel 04, start 01, count
    // 00 02 and the CRC.
    const QString command = QStringLiteral("01 04 04 01 00 02 21 3B ");
    // 09 C4 is 2500, shown as 25.00. FF 38 is 65336, and 65336 - 65536 = -200 gives -2.00. The CRC
    // pair F9 C7 is 63943, so -1593 and -15.93.
    const QString reply = QStringLiteral(" 01 04 04 09 C4 FF 38 F9 C7");
    // The dispatcher asks the decoder for 16 registers: the CRC pair F9 C7 is the third.
    const QStringList values{"25.00", "-2.00", "-15.93"};
    QTest::newRow("whole") << steady(pins) << "2" << command << reply << values;
    // The result must not depend on the nine bytes arriving together.
    QTest::newRow("split-in-three") << steady(pins) + QStringList{"--split", "3", "--gap", "30"}
                                    << "2" << command << reply << values;
    // Eight of nine bytes: no receive event; the read drops them after its wait.
    QTest::newRow("short-by-one") << steady(pins) + QStringList{"--truncate", "1"} << "2" << command
                                  << QString() << QStringList{};
    // 9C40 is 40000 and still positive; 9C41 is 40001 and becomes 40001 - 65536 = -25535. The
    // absent sensor's FFFF shows 0.00. The fourth value is again the CRC: 03 34 is 820, or 8.20.
    QTest::newRow("9C40-9C41-FFFF") << steady({"4:1=400.00", "4:2=-255.35", "4:3=absent"}) << "3"
                                    << QStringLiteral("01 04 04 01 00 03 E0 FB ")
                                    << QStringLiteral(" 01 04 06 9C 40 9C 41 FF FF 03 34")
                                    << QStringList{"400.00", "-255.35", "0.00", "8.20"};
    // Count 0: the module refuses it with the Modbus exception 03 (illegal data value), a
    // five-byte reply that the threshold 5 takes and the decoder ignores.
    QTest::newRow("count0-five-bytes") << steady(pins) << "0" << QStringLiteral("01 04 04 01 00 00 A0 FA ")
                                       << QStringLiteral(" 01 84 03 03 01") << QStringList{};
}

void TestAcquisitionSim::oneRead()
{
    QFETCH(QStringList, simArgs);
    QFETCH(QString, count);
    QFETCH(QString, command);
    QFETCH(QString, state);
    QFETCH(QStringList, values);
    WindowFixture w(simArgs);
    QVERIFY(w.started);
    setRequest(w, count, QStringLiteral("4"));
    // Without this the colour check below would prove nothing: a box the read leaves alone has to
    // be red beforehand.
    kit::paintGroupRed(w.form(), 4);

    w.button(QStringLiteral("comDoOnce"))->click();
    QCOMPARE(w.box(QStringLiteral("txtCommand"))->text(), command);
    QCOMPARE(w.state(), state);
    // Count 2 awaits 9 bytes: three of header, four of data, two of CRC. Count 0 awaits 5, the
    // length of an exception reply.
    QCOMPARE(w.window->state().ReplyLength, qint16(2 * count.toInt() + 5));
    for (int k = 0; k < 16; ++k) {
        // An untouched box reads "0" while a decoded zero reads "0.00", so the two cannot be
        // confused.
        QCOMPARE(value(w, 4, k), k < values.size() ? values[k] : QStringLiteral("0"));
        QCOMPARE(colour(w, 4, k), k < values.size() ? Black : Red);
    }
    // This holds for the truncated reply too: its eight bytes must not stay behind in front of the
    // next reply.
    QCOMPARE(w.window->context().port->inBufferCount(), 0);
}

void TestAcquisitionSim::tenChannels()
{
    WindowFixture w(steady({"1:1=21.50", "1:2=-0.05", "6:1=399.99", "6:2=absent"}));
    QVERIFY(w.started);
    setRequest(w, QStringLiteral("2"), QStringLiteral("4"));

    w.button(QStringLiteral("cmdOnceDo1"))->click();
    QCOMPARE(value(w, 1, 0), QStringLiteral("21.50"));
    QCOMPARE(value(w, 1, 1), QStringLiteral("-0.05"));
    QCOMPARE(value(w, 6, 0), QStringLiteral("399.99"));
    QCOMPARE(value(w, 6, 1), QStringLiteral("0.00"));
    // Two registers per channel fill boxes 0 and 1 in each of the six groups. The absent sensor
    // 6:2 counts as received, so its box is black although it shows 0.00.
    for (int g = 1; g <= 6; ++g) {
        for (int k = 0; k < 16; ++k)
            QCOMPARE(colour(w, g, k), k < 2 ? Black : Red);
        QCOMPARE(value(w, g, 2), QStringLiteral("0"));
    }
    // The request started with channel 4 in this box; the sweep leaves its last channel there, 0A
    // in the command.
    QCOMPARE(w.box(QStringLiteral("txtChannel"))->text(), QStringLiteral("10"));
    QCOMPARE(w.box(QStringLiteral("txtCommand"))->text(), QStringLiteral("01 04 0A 01 00 02 23 D3 "));
    // Channel 10's reply: shown, in no group.
    QVERIFY(w.state().startsWith(QStringLiteral(" 01 04 04 ")));
    // Nine bytes, each a space and two hex digits, make 27 characters.
    QCOMPARE(w.state().size(), 27);
}

void TestAcquisitionSim::loopsShowTemperatures()
{
    WindowFixture w(steady({"3:1=12.34", "5:1=-7.25"}));
    QVERIFY(w.started);
    setRequest(w, QStringLiteral("2"), QStringLiteral("3"));

    w.box(kit::indexedName(QStringLiteral("txtTimerSet"), 0))->setText(QStringLiteral("250"));
    w.button(QStringLiteral("cmdOneM"))->click();
    QTRY_COMPARE(value(w, 3, 0), QStringLiteral("12.34"));
    // The value alone could come from a first read; the counter must reach 2 before the loop is
    // stopped.
    QTRY_VERIFY(w.named<QLabel>(QStringLiteral("lblCounter"))->text().toInt() >= 2);
    w.button(QStringLiteral("cmdStopOnce"))->click();
    QVERIFY(!w.named<rtu::FormTimer>(QStringLiteral("Timer2"))->enabled());

    // With a period shorter than a read the loop reads back to back and its tick does not
    // return until the loop stops: the stop comes from inside, when the value shows.
    auto *group5 = w.box(kit::indexedName(QStringLiteral("txtValue5"), 0));
    // Connected before the loop starts so the change cannot be missed. The slot runs directly
    // inside the box's setText, which is how the stop gets in while the tick has not returned.
    connect(group5, &QLineEdit::textChanged, this, [&](const QString &text) {
        if (text == QLatin1String("-7.25"))
            w.button(QStringLiteral("cmdStopCircle"))->click();
    });
    w.box(kit::indexedName(QStringLiteral("txtTimerSet"), 1))->setText(QStringLiteral("100"));
    w.button(QStringLiteral("CmdReadDataCircle"))->click();
    auto *timer7 = w.named<rtu::FormTimer>(QStringLiteral("Timer7"));
    // The stop comes at channel 5, yet the pass runs on to channel 10 and leaves CurrentChannel
    // one past it, at 11. A whole pass needs more than the default five seconds may allow, hence
    // the 8000 ms.
    QTRY_VERIFY_WITH_TIMEOUT(timer7->interval() == 0 && w.window->state().CurrentChannel == 11, 8000);
    QCOMPARE(value(w, 5, 0), QStringLiteral("-7.25"));
    QCOMPARE(w.box(QStringLiteral("txtChannel"))->text(), QStringLiteral("10"));
}

// Widgets need a QApplication, which this macro creates before the tests run.
QTEST_MAIN(TestAcquisitionSim)
#include "tst_acquisitionsim.moc"
