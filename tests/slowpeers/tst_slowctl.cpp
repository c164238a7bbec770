// SPDX-License-Identifier: GPL-3.0-or-later
// qt6400ctl read --watch 0 against every slow and stalled peer of the table: every row it
// prints under channel k holds channel k's own value, never another channel's.
#include "ctlrun.h"
#include "slowpeers.h"

#include <QDateTime>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>

using testsupport::ChannelTally;
using testsupport::SlowLine;
using testsupport::SlowPeer;

// Runs the command-line reader as a separate process for one peer per row, interrupts it after the
// peer's run time and then judges the CSV it left on standard output. Rows are sorted into own and
// wrong values by a ChannelTally, and those stamped after a stall are counted apart.
class TestSlowCtl : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // When this check fails, Qt Test skips the remaining test functions.
        QVERIFY2(QFileInfo::exists(testsupport::SimProcess::executable()), "QT6400_SIM names no simulator");
    }

    void watch_data() { testsupport::addSlowPeerRows(); }
    void watch()
    {
        QFETCH(SlowPeer, peer);
        SlowLine line(peer);
        QVERIFY2(line.isReady(), qPrintable(line.describe()));
        QTemporaryDir settings;
        QProcess ctl;
        ctl.start(testsupport::ctlProgram(),
                  {QStringLiteral("--settings"), settings.path(), QStringLiteral("--port"), line.port(), QStringLiteral("read"),
                   QStringLiteral("--channels"), QStringLiteral("1-4"), QStringLiteral("--count"), QStringLiteral("2"),
                   QStringLiteral("--watch"), QStringLiteral("0"), QStringLiteral("--format"), QStringLiteral("csv")});
        QVERIFY(ctl.waitForStarted(5000));
        // Taken right before line.start(), because resumedAtMs() is added to it below: a start at
        // 12:00:00.000 and a resumption at 4000 ms make rows from 12:00:04.000 on count as after
        // the stall.
        const QDateTime started = QDateTime::currentDateTime();
        line.start();
        QTest::qWait(peer.runMs);
        ::kill(pid_t(ctl.processId()), SIGINT);
        QVERIFY(ctl.waitForFinished(15000));
        // The program has to catch SIGINT and end by itself; death by the signal would show as
        // CrashExit. Its exit code is only printed.
        QCOMPARE(ctl.exitStatus(), QProcess::NormalExit);

        // time,address,channel,sensor,raw,value
        const QDateTime resumed = started.addMSecs(line.resumedAtMs());
        ChannelTally tally;
        const QStringList rows = QString::fromUtf8(ctl.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Skips the header; with no output at all the loop does not run.
        for (const QString &row : rows.mid(1)) {
            const QStringList cells = row.trimmed().split(QLatin1Char(','));
            QCOMPARE(cells.size(), 6);
            const QDateTime time = QDateTime::fromString(cells[0], Qt::ISODateWithMs);
            tally.take(cells[2].toInt(), cells[5], QStringLiteral("row ") + row.trimmed(),
                       line.resumedAtMs() >= 0 && time >= resumed);
        }
        qInfo("%s: %s; exit %d", qPrintable(peer.name), qPrintable(tally.summary()), ctl.exitCode());
        QVERIFY2(tally.wrong.isEmpty(), qPrintable(tally.summary()));
        // No wrong values is also true of no values, so peers expected to deliver must have
        // produced at least one of their own.
        if (peer.freshExpected)
            QVERIFY2(tally.own > 0, qPrintable(QString::fromUtf8(ctl.readAllStandardError())));
        if (line.resumedAtMs() >= 0)
            QVERIFY2(tally.ownAfterStall > 0, qPrintable(tally.summary()));
    }
};

QTEST_GUILESS_MAIN(TestSlowCtl)
#include "tst_slowctl.moc"
