// SPDX-License-Identifier: GPL-3.0-or-later
// A faulty module beside a good one on one line: two qt6400-sim processes joined on one bus
// (each simulator's faults apply to its whole bus), the faulty one with the simulator's fault
// options. Whatever its fault, the faulty module is a silent one to the service: offline after
// its round, then asked every tenth round only, while its neighbour keeps its rate.
#include "brokerprocess.h"
#include "daemonprocess.h"
#include "joinedbus.h"
#include "simprocess.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using testsupport::BrokerProcess;
using testsupport::DaemonProcess;
using testsupport::JoinedBus;
using testsupport::MqttMessage;
using testsupport::SimProcess;
using testsupport::Subscriber;
using testsupport::lineToml;
using testsupport::moduleToml;

namespace {

constexpr int WaitMs = 15000;
constexpr int IntervalMs = 500;

bool isOnline(const MqttMessage &m)
{
    return QJsonDocument::fromJson(m.payload).object().value(QStringLiteral("online")).toBool();
}

int liveCount(const QList<MqttMessage> &messages)
{
    return int(std::count_if(messages.cbegin(), messages.cend(), [](const MqttMessage &m) { return !m.retained; }));
}

} // namespace

class TestServiceFaults : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        QVERIFY2(QFileInfo::exists(SimProcess::executable()), "QT6400_SIM names no simulator");
    }

    void faultyModuleLeavesItsNeighbourAlone_data()
    {
        QTest::addColumn<QStringList>("fault");   // the faulty simulator's options; none: no simulator
        QTest::addColumn<int>("plays");           // the address it plays for 5
        QTest::addColumn<QByteArray>("garbage");  // a module of the test's answering 5 with these
        QTest::addColumn<QString>("says");

        QTest::newRow("truncated") << QStringList{QStringLiteral("--truncate"), QStringLiteral("3")} << 5 << QByteArray()
                                   << "module 5 gives no good reply (short reply): offline";
        QTest::newRow("bad crc") << QStringList{QStringLiteral("--bad-crc")} << 5 << QByteArray()
                                 << "module 5 gives no good reply (bad CRC): offline";
        QTest::newRow("silent") << QStringList{QStringLiteral("--silent")} << 5 << QByteArray()
                                << "module 5 does not answer: offline";
        QTest::newRow("wrong address") << QStringList() << 6 << QByteArray()
                                       << "module 5 gives no good reply (reply from another address): offline";
        QTest::newRow("garbage") << QStringList() << 0 << (QByteArray("\x05", 1) + QByteArray(36, char(0x5A)))
                                 << "module 5 gives no good reply";
    }

    void faultyModuleLeavesItsNeighbourAlone()
    {
        QFETCH(QStringList, fault);
        QFETCH(int, plays);
        QFETCH(QByteArray, garbage);
        QFETCH(QString, says);
        BrokerProcess broker;
        QVERIFY(broker.start());
        SimProcess good({QStringLiteral("--pace"), QStringLiteral("--address"), QStringLiteral("1")});
        JoinedBus bus;
        QVERIFY(bus.join(good.devicePath()));
        std::unique_ptr<SimProcess> faulty;
        if (plays > 0) {
            faulty = std::make_unique<SimProcess>(QStringList{QStringLiteral("--pace"), QStringLiteral("--address"),
                                                              QString::number(plays)} + fault);
            QVERIFY(bus.join(faulty->devicePath(), plays == 5 ? QHash<int, int>() : QHash<int, int>{{5, plays}}));
        } else {
            bus.answerWith(5, garbage);
        }
        Subscriber subscriber(broker.port(), QStringLiteral("qt6400/#"));
        QVERIFY(subscriber.waitSubscribed());

        const QString config = dir_.filePath(QStringLiteral("faults.toml"));
        QFile file(config);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Module 5 reads three channels: a faulty one ends its round at the first.
        const QString line = lineToml(QStringLiteral("east"), bus.device(),
                                      moduleToml(1, QStringLiteral("1"), 16, IntervalMs)
                                          + moduleToml(5, QStringLiteral("1-3"), 16, IntervalMs))
                                 .replace(QStringLiteral("timeout_ms = 100"), QStringLiteral("timeout_ms = 100\nretries = 1"));
        file.write(QStringLiteral("[mqtt]\nurl = \"%1\"\nclient_id = \"cab\"\n%2").arg(broker.url(), line).toUtf8());
        file.close();
        QElapsedTimer started;
        started.start();
        DaemonProcess daemon(config);
        const auto offline = [&] {
            const auto statuses = subscriber.on(QStringLiteral("qt6400/east/5/status"));
            return !statuses.isEmpty() && !isOnline(statuses.last()) && daemon.said().contains(says);
        };
        QVERIFY2(QTest::qWaitFor(offline, WaitMs), qPrintable(daemon.said()));
        // Its first round, with the start and the broker's connection: a few seconds at most
        // on a loaded machine, where a module that is never marked offline never is.
        QVERIFY2(started.elapsed() < 6000, qPrintable(QString::number(started.elapsed())));
        QVERIFY(QTest::qWaitFor([&] { return !subscriber.on(QStringLiteral("qt6400/east/1/1/1")).isEmpty(); }, WaitMs));

        // Module 1 over 24 of its intervals (long enough that a round more or less at either end
        // stays inside the margin): its rate within 10 %; module 5 asked every tenth.
        const int before = liveCount(subscriber.on(QStringLiteral("qt6400/east/1/1/1")));
        const int askedBefore = bus.asked(5);
        QElapsedTimer window;
        window.start();
        QTest::qWait(24 * IntervalMs);
        const double rounds = double(liveCount(subscriber.on(QStringLiteral("qt6400/east/1/1/1"))) - before);
        const double expectedRounds = double(window.elapsed()) / IntervalMs;
        QVERIFY2(qAbs(rounds - expectedRounds) <= 0.1 * expectedRounds,
                 qPrintable(QStringLiteral("%1 rounds, %2 expected").arg(rounds).arg(expectedRounds)));
        const int asked = bus.asked(5) - askedBefore;
        QVERIFY2(asked >= 1 && asked <= 6, qPrintable(QString::number(asked)));
        for (const MqttMessage &m : subscriber.on(QStringLiteral("qt6400/east/5/status")))
            QVERIFY2(!isOnline(m), m.payload.constData());
        for (const MqttMessage &m : subscriber.messages())
            QVERIFY2(!m.topic.startsWith(QLatin1String("qt6400/east/5/1/")), qPrintable(m.topic));
        QCOMPARE(daemon.stop(), 0);
    }
};

QTEST_GUILESS_MAIN(TestServiceFaults)
#include "tst_servicefaults.moc"
