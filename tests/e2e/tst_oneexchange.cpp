// SPDX-License-Identifier: GPL-3.0-or-later
// One exchange on the line at a time, against qt6400-sim: operations started while another one
// waits for its reply get their own reply, and the groups keep only their own channel's values.

#include "windowfixture.h"

#include "mscomm/formtimer.h"
#include "mscomm/road.h"
#include "serials/serialframes.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using testsupport::WindowFixture;

namespace {

const QColor Red(255, 0, 0);

// Register 1 of channel n reads n.00 and register 2 n.50, so a value shows its channel.
QStringList pinnedChannels(const QStringList &faults = {})
{
    QStringList args{QStringLiteral("--drift"), QStringLiteral("0")};
    for (int n = 1; n <= 10; ++n)
        args << QStringLiteral("--reading") << QStringLiteral("%1:1=%1.00").arg(n)
             << QStringLiteral("--reading") << QStringLiteral("%1:2=%1.50").arg(n);
    return args + faults;
}

QString value(const WindowFixture &w, int group, int k)
{
    return w.box(kit::indexedName(QStringLiteral("txtValue%1").arg(group), k))->text();
}

void setRequest(const WindowFixture &w, const QString &channel)
{
    w.box(QStringLiteral("txtStationID"))->setText(QStringLiteral("1"));
    w.box(QStringLiteral("txtFunID"))->setText(QStringLiteral("4"));
    w.box(QStringLiteral("txtStartID"))->setText(QStringLiteral("1"));
    w.box(QStringLiteral("txtDataLength"))->setText(QStringLiteral("2"));
    w.box(QStringLiteral("txtChannel"))->setText(channel);
}

// Every group shows either its own channel's values or what it had before (red, "0").
void groupsHoldOnlyTheirOwn(const WindowFixture &w)
{
    for (int g = 1; g <= 6; ++g) {
        const QString first = value(w, g, 0);
        const QString own = QStringLiteral("%1.00").arg(g);
        QVERIFY2(first == own || first == QStringLiteral("0"),
                 qPrintable(QStringLiteral("group %1 shows %2").arg(g).arg(first)));
        if (first == own)
            QCOMPARE(value(w, g, 1), QStringLiteral("%1.50").arg(g));
    }
}

struct Recorder {
    explicit Recorder(rtu::Road &road)
    {
        QObject::connect(&road, &rtu::Road::exchangeClosed, &road,
                         [this](const rtu::ExchangeRecord &r) { closed << r; });
    }
    QList<rtu::RequestKind> kinds() const
    {
        QList<rtu::RequestKind> k;
        for (const auto &r : closed)
            k << r.kind;
        return k;
    }
    QList<rtu::ExchangeRecord> closed;
};

} // namespace

class TestOneExchange : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qRegisterMetaType<rtu::ExchangeRecord>(); }
    void operationDuringChannelWait_data();
    void operationDuringChannelWait();
    void lateSingleReadReplyNotInGroupOne();
    void repliesLaterThanTheWait_data();
    void repliesLaterThanTheWait();
    void writeWalkWithTenChannelLoop();
};

void TestOneExchange::operationDuringChannelWait_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("kind");
    QTest::newRow("serial-number read") << "cmdReadSensorID" << int(rtu::RequestKind::SerialRead);
    QTest::newRow("address read") << "cmdReadAdd" << int(rtu::RequestKind::AddressRead);
    QTest::newRow("single read") << "comDoOnce" << int(rtu::RequestKind::RegisterRead);
}

// Clicked while channel 3 of a running ten-channel loop waits for its reply: the operation gets
// its own reply, no channel request follows, the groups keep their own channels' values.
void TestOneExchange::operationDuringChannelWait()
{
    QFETCH(QString, button);
    QFETCH(int, kind);
    WindowFixture w(pinnedChannels({QStringLiteral("--delay"), QStringLiteral("100")}));
    QVERIFY(w.started);
    setRequest(w, QStringLiteral("1"));
    w.box(QStringLiteral("txtSta"))->setText(QStringLiteral("1"));
    w.box(QStringLiteral("txtChnId"))->setText(QStringLiteral("2"));
    w.box(QStringLiteral("TXTsensorID"))->setText(QStringLiteral("16"));
    w.box(kit::indexedName(QStringLiteral("txtTimerSet"), 1))->setText(QStringLiteral("100"));
    Recorder recorder(w.window->road());
    bool clicked = false;
    connect(&w.window->road(), &rtu::Road::requestWritten, w.form(), [&](const rtu::TrafficChunk &c) {
        if (!clicked && c.kind == rtu::RequestKind::ChannelRead && quint8(c.bytes[2]) == 3) {
            clicked = true;
            QTimer::singleShot(20, w.form(), [&] { w.button(button)->click(); });
        }
    });
    w.button(QStringLiteral("CmdReadDataCircle"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(recorder.kinds().contains(rtu::RequestKind(kind)), 10000);
    QTest::qWait(800);

    const QList<rtu::RequestKind> kinds = recorder.kinds();
    const qsizetype at = kinds.indexOf(rtu::RequestKind(kind));
    QCOMPARE(at, 3); // channels 1 to 3, then the operation
    const rtu::ExchangeRecord &own = recorder.closed[at];
    QCOMPARE(own.verdict, rtu::ReplyVerdict::Good);
    if (kind == int(rtu::RequestKind::SerialRead)) {
        QCOMPARE(w.named<QPlainTextEdit>(QStringLiteral("txtSn"))->toPlainText(),
                 serials::decodeReadReply(own.reply).listing.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    } else if (kind == int(rtu::RequestKind::AddressRead)) {
        QCOMPARE(w.box(QStringLiteral("txtCurrentAdd"))->text(), QStringLiteral("1"));
    } else {
        // The ten-channel read had put channel 3 into the channel box.
        QCOMPARE(own.request.at(2), char(3));
        QCOMPARE(value(w, 3, 0), QStringLiteral("3.00"));
    }
    // The operation stopped the loop: nothing followed it.
    QCOMPARE(kinds.size(), 4);
    for (int g = 1; g <= 4; ++g) {
        const QString first = value(w, g, 0);
        QVERIFY2(first == QStringLiteral("%1.00").arg(g) || first == QStringLiteral("0"), qPrintable(first));
    }
    QCOMPARE(value(w, 1, 0), QStringLiteral("1.00"));
    QCOMPARE(value(w, 6, 0), QStringLiteral("0"));
}

// A module answering in 150 ms, the single-channel loop on channel 2, then a ten-channel read
// clicked during that read's wait: channel 2's reply goes to group 2, never to group 1.
void TestOneExchange::lateSingleReadReplyNotInGroupOne()
{
    WindowFixture w(pinnedChannels({QStringLiteral("--delay"), QStringLiteral("150")}));
    QVERIFY(w.started);
    setRequest(w, QStringLiteral("2"));
    Recorder recorder(w.window->road());
    bool clicked = false;
    connect(&w.window->road(), &rtu::Road::requestWritten, w.form(), [&](const rtu::TrafficChunk &c) {
        if (!clicked && c.kind == rtu::RequestKind::RegisterRead) {
            clicked = true;
            QTimer::singleShot(30, w.form(), [&] { w.button(QStringLiteral("cmdOnceDo1"))->click(); });
        }
    });
    w.box(kit::indexedName(QStringLiteral("txtTimerSet"), 0))->setText(QStringLiteral("1000"));
    w.button(QStringLiteral("cmdOneM"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(recorder.closed.size() >= 11, 10000);
    QCOMPARE(recorder.closed[0].kind, rtu::RequestKind::RegisterRead);
    QCOMPARE(recorder.closed[0].verdict, rtu::ReplyVerdict::Good);
    for (int k = 1; k <= 10; ++k)
        QCOMPARE(recorder.closed[k].kind, rtu::RequestKind::ChannelRead);
    groupsHoldOnlyTheirOwn(w);
    QCOMPARE(value(w, 1, 0), QStringLiteral("1.00"));
    QCOMPARE(value(w, 2, 0), QStringLiteral("2.00"));
}

void TestOneExchange::repliesLaterThanTheWait_data()
{
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<bool>("refreshed");
    QTest::newRow("200 ms: inside the 300 ms wait") << 200 << true;
    QTest::newRow("350 ms: after the wait") << 350 << false;
}

// Replies later than a channel's wait are never read as the next channel's.
void TestOneExchange::repliesLaterThanTheWait()
{
    QFETCH(int, delayMs);
    QFETCH(bool, refreshed);
    WindowFixture w(pinnedChannels({QStringLiteral("--delay"), QString::number(delayMs)}));
    QVERIFY(w.started);
    setRequest(w, QStringLiteral("1"));
    w.button(QStringLiteral("cmdOnceDo1"))->click();
    groupsHoldOnlyTheirOwn(w);
    for (int g = 1; g <= 6; ++g) {
        const QColor shown = kit::textColor(w.box(kit::indexedName(QStringLiteral("txtValue%1").arg(g), 0)));
        QCOMPARE(value(w, g, 0) == QStringLiteral("%1.00").arg(g), refreshed);
        QCOMPARE(shown == Red, !refreshed);
    }
}

// The write walk and the ten-channel loop running together (nothing stops either from the
// other): every write is judged on its own reply and the module holds what was written, and a
// group that changes shows only its own channel's values.
void TestOneExchange::writeWalkWithTenChannelLoop()
{
    QTemporaryDir folder;
    const QString tables = folder.filePath(QStringLiteral("tables.txt"));
    WindowFixture w(pinnedChannels({QStringLiteral("--serials"), tables}));
    QVERIFY(w.started);
    setRequest(w, QStringLiteral("1"));
    QStringList entries;
    QByteArray file = "6\r\n";
    for (int i = 1; i <= 6; ++i) {
        entries << QStringLiteral("28 A%1 00 00 00 00 00 00").arg(i);
        file += '"' + entries.last().toLatin1() + "\"\r\n";
    }
    QVERIFY(w.dir.write(QStringLiteral("six.txt"), file));
    w.dialog->nextFileName = w.dir.file(QStringLiteral("six.txt"));
    w.button(QStringLiteral("cmdOpenFile"))->click();
    QVERIFY2(w.prompt.calls.isEmpty(), qPrintable(w.prompt.texts().join(u'\n')));

    QStringList verdicts;
    connect(w.box(QStringLiteral("txtInSN")), &QLineEdit::textChanged, w.form(),
            [&](const QString &text) { if (!text.isEmpty()) verdicts << text; });
    w.box(kit::indexedName(QStringLiteral("txtTimerSet"), 1))->setText(QStringLiteral("100"));
    w.button(QStringLiteral("CmdReadDataCircle"))->click();
    w.box(QStringLiteral("txtTimer5"))->setText(QStringLiteral("700"));
    w.button(QStringLiteral("cmdWriteAllSn"))->click();
    QTRY_COMPARE_WITH_TIMEOUT(w.prompt.texts(), QStringList{QStringLiteral("操作结束")}, 20000);
    w.button(QStringLiteral("cmdStopCircle"))->click();

    QCOMPARE(verdicts.size(), 5); // positions 2 to 6
    for (int k = 0; k < verdicts.size(); ++k)
        QVERIFY2(verdicts[k].startsWith(QStringLiteral("成功写入%1#").arg(k + 2, 2, 10, QLatin1Char('0'))),
                 qPrintable(verdicts[k]));
    QFile stored(tables);
    QVERIFY(stored.open(QIODevice::ReadOnly));
    const QByteArray held = stored.readAll();
    for (int i = 2; i <= 6; ++i)
        QVERIFY2(held.contains(QStringLiteral("1,%1,\"28 A%2 00 00 00 00 00").arg(i).arg(i).toLatin1()),
                 qPrintable(QString::number(i)));
    groupsHoldOnlyTheirOwn(w);
}

QTEST_MAIN(TestOneExchange)
#include "tst_oneexchange.moc"
