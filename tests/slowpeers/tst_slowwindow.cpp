// SPDX-License-Identifier: GPL-3.0-or-later
// The window's ten-channel loop, offscreen, against every slow and stalled peer of the table:
// no value box of group k, no readings log row and no monitor row judged 正确 under channel k
// ever holds another channel's value. Red, old or "0" is fine.
#include "programdir.h"
#include "recordingprompt.h"
#include "scripteddialog.h"
#include "slowpeers.h"

#include "acquisition/readinglog.h"
#include "app/mainwindow.h"
#include "kit/boxes.h"
#include "monitor/monitorwindow.h"
#include "monitor/trafficmodel.h"
#include "mscomm/road.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;
using app::TrafficModel;
using testsupport::ChannelTally;
using testsupport::SlowLine;
using testsupport::SlowPeer;

namespace {

constexpr int Groups = 6;

// The main window on the row's port, its readings log and monitor on, the request boxes set to
// two registers of address 1 and the ten-channel loop to follow itself.
struct SlowWindow {
    explicit SlowWindow(const QString &port)
    {
        dir.writeDefaults(1, port, 19200, "10,1,16,2\r\n");
        dialog = new testsupport::ScriptedDialog;
        window = std::make_unique<app::MainWindow>(dir.path(), prompt, users, dialog);
        started = window->startUp();
        if (!started)
            return;
        window->findChild<QAction *>(u"actLogReadings"_s)->trigger();
        window->findChild<QAction *>(u"actMonitor"_s)->trigger();
        set(u"txtStationID"_s, u"1"_s);
        set(u"txtFunID"_s, u"4"_s);
        set(u"txtStartID"_s, u"1"_s);
        set(u"txtDataLength"_s, u"2"_s);
        set(u"txtChannel"_s, u"1"_s);
        set(kit::indexedName(u"txtTimerSet"_s, 1), u"100"_s);
    }
    QLineEdit *box(const QString &name) const { return kit::control<QLineEdit>(window.get(), name); }
    void set(const QString &name, const QString &text) const { box(name)->setText(text); }
    void click(const QString &name) const { kit::control<QPushButton>(window.get(), name)->click(); }
    QLineEdit *value(int group, int k) const { return box(kit::indexedName(u"txtValue%1"_s.arg(group), k)); }

    QStringList logRows() const
    {
        QStringList rows;
        const QDir logs(dir.file(u"log"_s));
        for (const QString &name : logs.entryList({u"readings-*.csv"_s}, QDir::Files, QDir::Name))
            rows += QString::fromUtf8(dir.read(u"log/"_s + name)).split(u"\r\n"_s, Qt::SkipEmptyParts).mid(1);
        return rows;
    }

    testsupport::ProgramDir dir;
    testsupport::RecordingPrompt prompt;
    app::UserTable users;
    testsupport::ScriptedDialog *dialog = nullptr; // owned by the window
    std::unique_ptr<app::MainWindow> window;
    bool started = false;
};

bool isChannelValue(const QString &text)
{
    static const QRegularExpression value(u"^\\d+\\.(00|50)$"_s);
    return value.match(text).hasMatch();
}

} // namespace

class TestSlowWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        qRegisterMetaType<rtu::ExchangeRecord>();
        QVERIFY2(QFileInfo::exists(testsupport::SimProcess::executable()), "QT6400_SIM names no simulator");
    }

    void tenChannelLoop_data() { testsupport::addSlowPeerRows(); }
    void tenChannelLoop()
    {
        QFETCH(SlowPeer, peer);
        SlowLine line(peer);
        QVERIFY2(line.isReady(), qPrintable(line.describe()));
        SlowWindow w(line.port());
        QVERIFY(w.started);
        const auto afterStall = [&] { return line.resumedAtMs() >= 0 && line.elapsedMs() >= line.resumedAtMs(); };

        // Every text a value box takes, as it takes it.
        ChannelTally boxes;
        for (int g = 1; g <= Groups; ++g) {
            for (int k = 0; k < 2; ++k) {
                connect(w.value(g, k), &QLineEdit::textChanged, w.window.get(), [&, g, k](const QString &text) {
                    if (isChannelValue(text))
                        boxes.take(g, text, u"group %1 box %2"_s.arg(g).arg(k), afterStall());
                });
            }
        }
        // A channel's exchange settles once the loop has gone on to the next channel (or its hold
        // is over): its group is then shown fresh (black) or not (red).
        int channelReads = 0;
        int groupsRead = 0;
        int fresh = 0;
        int freshAfterStall = 0;
        connect(&w.window->road(), &rtu::Road::exchangeSettled, w.window.get(), [&](const rtu::ExchangeRecord &r) {
            if (r.kind != rtu::RequestKind::ChannelRead)
                return;
            ++channelReads;
            const int g = quint8(r.request.at(2));
            if (g > Groups)
                return;
            ++groupsRead;
            if (testsupport::isOwnValue(g, w.value(g, 0)->text()) && kit::textColor(w.value(g, 0)) == QColor(Qt::black)) {
                ++fresh;
                freshAfterStall += afterStall() ? 1 : 0;
            }
        });

        line.start();
        w.click(u"CmdReadDataCircle"_s);
        // The loop runs its reads one after the other inside the timer's tick; stopped, it ends
        // the read under way, and the wait returns after it.
        QTimer::singleShot(peer.runMs, w.window.get(), [&] { w.click(u"cmdStopCircle"_s); });
        QTest::qWait(peer.runMs);
        QTest::qWait(600); // the last hold, and its settled record in the log

        ChannelTally logged;
        const QDateTime resumed = QDateTime::currentDateTime().addMSecs(line.resumedAtMs() - line.elapsedMs());
        for (const QString &row : w.logRows()) {
            // time,address,channel,sensor,raw,value
            const QStringList cells = row.split(u',');
            QCOMPARE(cells.size(), 6);
            logged.take(cells[2].toInt(), cells[5], u"log row "_s + row,
                        line.resumedAtMs() >= 0 && QDateTime::fromString(cells[0], Qt::ISODateWithMs) >= resumed);
        }
        ChannelTally monitored;
        TrafficModel &monitor = w.window->monitor()->model();
        QTRY_VERIFY(monitor.rowCount() > 0);
        QTest::qWait(100); // the model takes its rows in batches
        static const QRegularExpression reply(u"通道 (\\d+) 数量 \\d+: (.*)$"_s);
        for (int r = 0; r < monitor.rowCount(); ++r) {
            const auto cell = [&](int column) { return monitor.data(monitor.index(r, column)).toString(); };
            const auto match = reply.match(cell(TrafficModel::Meaning));
            if (cell(TrafficModel::Direction) != u"接收"_s || cell(TrafficModel::Verdict) != u"正确"_s || !match.hasMatch())
                continue;
            for (const QString &value : match.captured(2).split(u' '))
                monitored.take(match.captured(1).toInt(), value, u"monitor row "_s + cell(TrafficModel::Meaning), false);
        }

        qInfo("%s: %d channel reads, of groups 1-6 %d fresh of %d (%d after the stall); boxes %s; log %s; monitor %s",
              qPrintable(peer.name), channelReads, fresh, groupsRead, freshAfterStall, qPrintable(boxes.summary()),
              qPrintable(logged.summary()), qPrintable(monitored.summary()));
        QVERIFY2(boxes.wrong.isEmpty(), qPrintable(boxes.summary()));
        QVERIFY2(logged.wrong.isEmpty(), qPrintable(logged.summary()));
        QVERIFY2(monitored.wrong.isEmpty(), qPrintable(monitored.summary()));
        if (peer.freshExpected)
            QVERIFY2(fresh > 0 && logged.own > 0, qPrintable(boxes.summary()));
        if (line.resumedAtMs() >= 0)
            QVERIFY2(freshAfterStall > 0 && logged.ownAfterStall > 0, qPrintable(logged.summary()));
    }
};

QTEST_MAIN(TestSlowWindow)
#include "tst_slowwindow.moc"
