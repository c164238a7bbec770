// SPDX-License-Identifier: GPL-3.0-or-later
// qt6400d's scrape endpoint against Debian's Prometheus scraping it every second (its query API
// gives the values back) and promtool's check of the page, with the module simulator on the
// line; and clients that hold their connections without asking anything.
#include "brokerprocess.h"
#include "daemonprocess.h"
#include "prometheusprocess.h"
#include "simprocess.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

#include <signal.h>

using testsupport::PrometheusProcess;
using testsupport::SimProcess;

namespace {

constexpr int WaitMs = 20000;
constexpr int MaxClients = 16; // the endpoint's bound

using Daemon = testsupport::DaemonProcess;

// The value of the one sample of the page with that name and labels, empty when there is none.
QByteArray sampleOf(const QByteArray &page, const QByteArray &series)
{
    for (const QByteArray &line : page.split('\n')) {
        if (line.startsWith(series + ' '))
            return line.mid(series.size() + 1);
    }
    return {};
}

QString valueOf(const QJsonArray &result)
{
    return result.size() == 1 ? result[0].toObject().value(QStringLiteral("value")).toArray().at(1).toString() : QString();
}

} // namespace

class TestPrometheus : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    int port_ = 0;

    // No broker: the JSON output is off, the lines and the endpoint are all there is.
    QString writeConfig(const QString &name, const QString &lines)
    {
        port_ = testsupport::freeLoopbackPort();
        const QString path = dir_.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(QStringLiteral("[mqtt]\nurl = \"mqtt://127.0.0.1:1\"\nclient_id = \"cab\"\njson = false\n"
                                  "[prometheus]\nlisten = \"127.0.0.1:%1\"\n[log]\nfolder = \"%2\"\n%3")
                       .arg(port_).arg(dir_.filePath(QStringLiteral("log")), lines).toUtf8());
        return path;
    }

    qsizetype logRows(const QString &line) const
    {
        QFile file(dir_.filePath(QStringLiteral("log/%1/readings-%2.csv").arg(line, QDate::currentDate().toString(Qt::ISODate))));
        return file.open(QIODevice::ReadOnly) ? file.readAll().count("\r\n") : 0;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
    }

    void cleanup()
    {
        QDir(dir_.filePath(QStringLiteral("log"))).removeRecursively();
    }

    // The page as the text format has it: the pinned temperatures, an absent sensor left out,
    // each module up or not, the line's counters; promtool finds nothing wrong with it; nothing
    // but /metrics is there; and Prometheus, scraping it, gives the values back.
    void scrapedByPrometheus()
    {
        SimProcess sim({QStringLiteral("--pace"), QStringLiteral("--address"), QStringLiteral("1"), QStringLiteral("--drift"),
                        QStringLiteral("0"), QStringLiteral("--reading"), QStringLiteral("1:1=25.25"), QStringLiteral("--reading"),
                        QStringLiteral("1:4=absent"), QStringLiteral("--reading"), QStringLiteral("2:3=-2.00")});
        Daemon daemon(writeConfig(QStringLiteral("scrape.toml"),
                                  QStringLiteral("[[line]]\nname = \"east\"\nport = \"%1\"\ntimeout_ms = 100\nretries = 0\n"
                                                 "[[line.module]]\naddress = 1\nchannels = \"1-2\"\ncount = 4\ninterval_ms = 200\n"
                                                 "[[line.module]]\naddress = 9\ninterval_ms = 200\n")
                                      .arg(sim.devicePath())));
        const QByteArray pinned = R"(qt6400_temperature_celsius{line="east",address="1",channel="1",sensor="1"})";
        const QByteArray negative = R"(qt6400_temperature_celsius{line="east",address="1",channel="2",sensor="3"})";
        QByteArray page;
        QVERIFY2(QTest::qWaitFor([&] {
            page = testsupport::httpGet(port_, "/metrics").body;
            return !sampleOf(page, negative).isEmpty() && sampleOf(page, R"(qt6400_module_up{line="east",address="9"})") == "0"
                && sampleOf(page, R"(qt6400_exchanges_total{line="east",result="missing"})").toInt() > 0;
        }, WaitMs), qPrintable(daemon.said() + page));
        QCOMPARE(sampleOf(page, pinned), QByteArray("25.25"));
        QCOMPARE(sampleOf(page, negative), QByteArray("-2.00"));
        QVERIFY(page.contains(R"(qt6400_temperature_celsius{line="east",address="1",channel="1",sensor="3"})"));
        QVERIFY(!page.contains(R"(channel="1",sensor="4")"));
        QCOMPARE(sampleOf(page, R"(qt6400_module_up{line="east",address="1"})"), QByteArray("1"));
        QVERIFY(sampleOf(page, R"(qt6400_exchanges_total{line="east",result="good"})").toInt() > 0);
        const double taken = sampleOf(page, R"(qt6400_reading_timestamp_seconds{line="east",address="1",channel="1"})").toDouble();
        QVERIFY(qAbs(taken - double(QDateTime::currentMSecsSinceEpoch()) / 1000) < 30);
        QVERIFY(page.contains("# TYPE qt6400_exchanges_total counter\n"));
        QString said;
        QCOMPARE(testsupport::promtoolCheck(page, &said), 0);
        QVERIFY2(said.trimmed().isEmpty(), qPrintable(said));

        const testsupport::HttpReply full = testsupport::httpGet(port_, "/metrics");
        QCOMPARE(full.status, 200);
        QVERIFY(full.head.contains("Content-Type: text/plain; version=0.0.4"));
        for (const QByteArray &path : {QByteArray("/"), QByteArray("/metric"), QByteArray("/metrics/x"), QByteArray("/api")})
            QCOMPARE(testsupport::httpGet(port_, path).status, 404);

        PrometheusProcess prometheus(QStringLiteral("127.0.0.1:%1").arg(port_));
        QVERIFY2(prometheus.start(), qPrintable(prometheus.log()));
        QVERIFY2(QTest::qWaitFor([&] {
            return valueOf(prometheus.query(QStringLiteral(R"(qt6400_temperature_celsius{channel="1",sensor="1"})"))) == "25.25";
        }, 30000), qPrintable(prometheus.log()));
        QCOMPARE(valueOf(prometheus.query(QStringLiteral(R"(qt6400_temperature_celsius{channel="2",sensor="3"})"))), QStringLiteral("-2"));
        QVERIFY(prometheus.query(QStringLiteral(R"(qt6400_temperature_celsius{channel="1",sensor="4"})")).isEmpty());
        QCOMPARE(valueOf(prometheus.query(QStringLiteral(R"(qt6400_module_up{address="9"})"))), QStringLiteral("0"));
        QCOMPARE(valueOf(prometheus.query(QStringLiteral(R"(up{job="qt6400d"})"))), QStringLiteral("1"));
        QCOMPARE(daemon.stop(), 0);
    }

    // Clients that connect and never ask, more than the endpoint takes: the line reads on at its
    // rate meanwhile, those past the bound are closed at once, and once the held ones have run
    // out of time a scrape is answered again.
    void silentClientsNeverStallTheLine()
    {
        SimProcess sim({QStringLiteral("--pace"), QStringLiteral("--address"), QStringLiteral("1")});
        Daemon daemon(writeConfig(QStringLiteral("silent.toml"),
                                  QStringLiteral("[[line]]\nname = \"east\"\nport = \"%1\"\ntimeout_ms = 100\n"
                                                 "[[line.module]]\naddress = 1\ncount = 1\ninterval_ms = 100\n")
                                      .arg(sim.devicePath())));
        QVERIFY2(QTest::qWaitFor([&] { return logRows(QStringLiteral("east")) > 10; }, WaitMs), qPrintable(daemon.said()));

        std::vector<std::unique_ptr<QTcpSocket>> silent;
        for (int i = 0; i < 40; ++i) {
            silent.push_back(std::make_unique<QTcpSocket>());
            silent.back()->connectToHost(QStringLiteral("127.0.0.1"), quint16(port_));
            // Half a request line, never ended.
            if (i % 2 && silent.back()->waitForConnected(2000))
                silent.back()->write("GET /metr");
        }
        const qsizetype before = logRows(QStringLiteral("east"));
        QElapsedTimer held;
        held.start();
        QTest::qWait(4000);
        const double rows = double(logRows(QStringLiteral("east")) - before);
        const double expected = double(held.elapsed()) / 100;
        QVERIFY2(rows >= 0.7 * expected, qPrintable(QStringLiteral("%1 rows, %2 expected").arg(rows).arg(expected)));
        int closed = 0;
        for (const auto &socket : silent) {
            closed += socket->state() == QAbstractSocket::UnconnectedState;
        }
        QVERIFY2(closed == 40 - MaxClients, qPrintable(QString::number(closed) + daemon.said()));
        // Every place is taken until the held clients run out of time.
        QCOMPARE(testsupport::httpGet(port_, "/metrics", 1000).status, 0);
        QVERIFY2(QTest::qWaitFor([&] { return testsupport::httpGet(port_, "/metrics", 1000).status == 200; }, WaitMs),
                 qPrintable(daemon.said()));
        QCOMPARE(daemon.stop(), 0);
    }
};

QTEST_GUILESS_MAIN(TestPrometheus)
#include "tst_prometheus.moc"
