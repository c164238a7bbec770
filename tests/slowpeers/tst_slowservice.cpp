// SPDX-License-Identifier: GPL-3.0-or-later
// qt6400d with Debian's mosquitto against every slow and stalled peer of the table: every
// reading it publishes and logs under channel k is channel k's own, never another channel's.
#include "brokerprocess.h"
#include "daemonprocess.h"
#include "slowpeers.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using testsupport::BrokerProcess;
using testsupport::ChannelTally;
using testsupport::SlowLine;
using testsupport::SlowPeer;
using testsupport::Subscriber;

namespace {

// Writes slow.toml into the test's temporary folder and returns its path, or an empty string if
// the file cannot be opened. The line name "slow" and address 1 come back in the topic filter and
// the log folder below, so they have to change together.
QString configFor(const QTemporaryDir &dir, const BrokerProcess &broker, const QString &port)
{
    const QString path = dir.filePath(QStringLiteral("slow.toml"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    // The line's own timeout and retries: the service's defaults.
    file.write(QStringLiteral("[mqtt]\nurl = \"%1\"\nclient_id = \"cab\"\nreconnect_s = 1\n"
                              "[log]\nfolder = \"%2\"\n"
                              "[[line]]\nname = \"slow\"\nport = \"%3\"\n"
                              "[[line.module]]\naddress = 1\nchannels = \"1-4\"\ncount = 2\ninterval_ms = 0\n")
                   .arg(broker.url(), dir.filePath(QStringLiteral("log")), port)
                   .toUtf8());
    // The QFile closes and flushes as it goes out of scope, so the text is on disk before the
    // daemon is given the path.
    return path;
}

// Rows of every day file of the line's log, headers left out.
QStringList logRows(const QString &folder)
{
    QStringList rows;
    const QDir dir(folder);
    for (const QString &name : dir.entryList({QStringLiteral("readings-*.csv")}, QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QStringList lines = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        // Each day file starts with its own header, so the first line is dropped per file, not
        // once for the joined list.
        rows += lines.mid(1);
    }
    return rows;
}

} // namespace

// Sets up broker, simulated line, subscriber and daemon for one peer per row, lets them run and
// stops the daemon. The published messages and the log files are then tallied separately, so a
// mix-up in either path shows up under its own name.
class TestSlowService : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY2(QFileInfo::exists(testsupport::SimProcess::executable()), "QT6400_SIM names no simulator");
    }

    void publishAndLog_data() { testsupport::addSlowPeerRows(); }
    void publishAndLog()
    {
        QFETCH(SlowPeer, peer);
        BrokerProcess broker;
        QVERIFY(broker.start());
        SlowLine line(peer);
        QVERIFY2(line.isReady(), qPrintable(line.describe()));
        Subscriber subscriber(broker.port(), QStringLiteral("qt6400/slow/1/+/+"));
        // The daemon starts after the subscription is confirmed, so its first readings cannot slip
        // past the subscriber.
        QVERIFY(subscriber.waitSubscribed());
        QTemporaryDir dir;
        testsupport::DaemonProcess daemon(configFor(dir, broker, line.port()));
        QVERIFY(daemon.isRunning());
        // The zero point for resumedAtMs(), hence taken right before line.start().
        const QDateTime started = QDateTime::currentDateTime();
        line.start();
        QTest::qWait(peer.runMs);
        // Stopping comes before the log is read, so no row is still being written; an exit code
        // other than 0 fails the test.
        QCOMPARE(daemon.stop(), 0);
        QTest::qWait(300); // the last messages on their way to the subscriber

        const QDateTime resumed = started.addMSecs(line.resumedAtMs());
        // A negative resumedAtMs() means the line did not resume from a stall, and then no reading
        // counts as after it.
        const auto afterStall = [&](const QString &time) {
            return line.resumedAtMs() >= 0 && QDateTime::fromString(time, Qt::ISODateWithMs) >= resumed;
        };
        ChannelTally published;
        for (const testsupport::MqttMessage &m : subscriber.messages()) {
            const QStringList levels = m.topic.split(QLatin1Char('/'));
            QCOMPARE(levels.size(), 5); // qt6400/slow/1/channel/sensor
            const QJsonObject reading = QJsonDocument::fromJson(m.payload).object();
            // A JSON number keeps no trailing zeros, so it is brought to two decimals before the
            // tally compares it as text: 23.5 becomes 23.50.
            const QString value = QString::number(reading.value(QStringLiteral("value")).toDouble(), 'f', 2);
            published.take(levels[3].toInt(), value, m.topic, afterStall(reading.value(QStringLiteral("time")).toString()));
        }
        // time,address,channel,sensor,raw,value
        ChannelTally logged;
        // The folder is the configured log folder plus the line's name.
        for (const QString &row : logRows(dir.filePath(QStringLiteral("log/slow")))) {
            const QStringList cells = row.split(QLatin1Char(','));
            QCOMPARE(cells.size(), 6);
            logged.take(cells[2].toInt(), cells[5], QStringLiteral("log row ") + row, afterStall(cells[0]));
        }
        qInfo("%s: published %s; logged %s", qPrintable(peer.name), qPrintable(published.summary()),
              qPrintable(logged.summary()));
        QVERIFY2(published.wrong.isEmpty(), qPrintable(published.summary()));
        QVERIFY2(logged.wrong.isEmpty(), qPrintable(logged.summary()));
        // Both paths must have delivered own values; a daemon that logs but does not publish would
        // otherwise pass with an empty tally.
        if (peer.freshExpected)
            QVERIFY2(logged.own > 0 && published.own > 0, qPrintable(daemon.said()));
        // After a stall, readings must reach both the log and the broker again, not just have
        // arrived before it.
        if (line.resumedAtMs() >= 0)
            QVERIFY2(logged.ownAfterStall > 0 && published.ownAfterStall > 0, qPrintable(daemon.said()));
    }
};

QTEST_GUILESS_MAIN(TestSlowService)
#include "tst_slowservice.moc"
