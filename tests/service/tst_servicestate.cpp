// SPDX-License-Identifier: GPL-3.0-or-later
// What qt6400d leaves on the broker for a newcomer, Home Assistant first: every module's status
// from the start (also when its port is missing), and the discovery records, which outlive a
// broker that lost them, a queue that dropped readings, and Home Assistant's own restart.
// Debian's mosquitto, mosquitto_sub and mosquitto_pub, and qt6400-sim on the lines.
#include "brokerprocess.h"
#include "daemonprocess.h"
#include "simprocess.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using testsupport::BrokerOptions;
using testsupport::BrokerProcess;
using testsupport::DaemonProcess;
using testsupport::MqttMessage;
using testsupport::SimProcess;
using testsupport::Subscriber;
using testsupport::lineToml;
using testsupport::moduleToml;

namespace {

// This is a limit and not a delay: qWaitFor returns as soon as its condition holds, so only a
// failing test waits this long.
constexpr int WaitMs = 15000;

// Bytes that do not parse, or none at all, give an empty object, so a topic that is missing reads
// as one whose fields are absent and asks for no check of its own.
QJsonObject json(const QByteArray &payload)
{
    return QJsonDocument::fromJson(payload).object();
}

// Each call asks the broker afresh, which is what lets the tests poll it. The hash has no order,
// so keys have to be sorted before they are compared with a list.
QHash<QString, QByteArray> retained(const BrokerProcess &broker, const QString &topic)
{
    QHash<QString, QByteArray> kept;
    for (const MqttMessage &m : testsupport::retainedMessages(broker.port(), topic))
        kept.insert(m.topic, m.payload);
    return kept;
}

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// One line end is taken off the count: 31 of them make 30 rows. A file that cannot be opened gives
// 0 and an empty one -1, both below what the caller waits for, so polling before the log exists
// does no harm.
int rowsOf(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? int(f.readAll().count("\r\n")) - 1 : 0;
}

// The caller owns the result. Without a link the option is left out altogether, not passed empty.
SimProcess *newSim(int address, const QString &link = {})
{
    QStringList args{QStringLiteral("--pace"), QStringLiteral("--address"), QString::number(address)};
    if (!link.isEmpty())
        args << QStringLiteral("--link") << link;
    return new SimProcess(args);
}

} // namespace

// The tests share nothing but the temporary directory, so files made in it need names of their
// own. Each test has its own broker and daemons. Qt Test runs initTestCase first and skips the
// others if it fails.
class TestServiceState : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    // The order of the pieces matters in TOML: mqttExtra has to hold plain keys, as it still falls
    // under [mqtt], while lines opens tables of its own and so comes last. The file is closed, and
    // with that flushed, when the function returns, before a daemon reads it.
    QString writeConfig(const QString &name, const BrokerProcess &broker, const QString &clientId,
                        const QString &mqttExtra, const QString &lines)
    {
        const QString path = dir_.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(QStringLiteral("[mqtt]\nurl = \"%1\"\nclient_id = \"%2\"\nreconnect_s = 1\n%3\n%4")
                       .arg(broker.url(), clientId, mqttExtra, lines).toUtf8());
        return path;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        QVERIFY2(QFileInfo::exists(SimProcess::executable()), "QT6400_SIM names no simulator");
    }

    // A kill leaves the module's status online on the broker; the next start, with the device
    // gone, says at once that it is not, and that its port is not open.
    void statusesAtOnceAfterARestart()
    {
        BrokerProcess broker;
        QVERIFY(broker.start());
        // The configuration names this link, a path chosen by the test, and so stays the same for
        // both runs of the daemon.
        const QString link = dir_.filePath(QStringLiteral("ttyEAST"));
        std::unique_ptr<SimProcess> sim(newSim(1, link));
        QVERIFY(!sim->devicePath().isEmpty());
        const QString config = writeConfig(QStringLiteral("restart.toml"), broker, QStringLiteral("cab"), QString(),
                                           lineToml(QStringLiteral("east"), link, moduleToml(1, QStringLiteral("1"), 2, 200)));
        const auto status = [&] { return json(retained(broker, QStringLiteral("qt6400/east/1/status")).value(QStringLiteral("qt6400/east/1/status"))); };
        {
            // The inner scope ends the first daemon's object before a second one starts with the
            // same configuration and client id.
            DaemonProcess daemon(config);
            QVERIFY2(QTest::qWaitFor([&] { return status().value(QStringLiteral("online")).toBool(); }, WaitMs),
                     qPrintable(daemon.said()));
            daemon.stop(SIGKILL);
        }
        // Confirms the stale "online" the test depends on: without it, the later "offline" would
        // not show that the restart corrected anything.
        QVERIFY(status().value(QStringLiteral("online")).toBool());
        sim.reset();
        QVERIFY(!QFileInfo::exists(link));

        // Subscribed before the daemon starts, so the stale status comes in flagged as retained
        // and whatever the new daemon publishes comes in live.
        Subscriber subscriber(broker.port(), QStringLiteral("qt6400/east/1/status"));
        QVERIFY(subscriber.waitSubscribed());
        DaemonProcess again(config);
        const auto fresh = [&] {
            for (const MqttMessage &m : subscriber.messages()) {
                const QJsonObject s = json(m.payload);
                // A broker sets the retain flag only on copies it had stored before the
                // subscription, so its absence marks a new message. The contains() is needed
                // because toBool() of a missing field is false too and would pass for "offline".
                if (!m.retained && s.contains(QStringLiteral("online")) && !s.value(QStringLiteral("online")).toBool())
                    return true;
            }
            return false;
        };
        // A tighter limit than WaitMs, since the status has to come soon after the start and not
        // merely at some time.
        QVERIFY2(QTest::qWaitFor(fresh, 8000), qPrintable(again.said()));
        const QJsonObject now = status();
        QCOMPARE(now.value(QStringLiteral("online")).toBool(), false);
        QCOMPARE(now.value(QStringLiteral("line")).toObject().value(QStringLiteral("port_open")).toBool(), false);
        QCOMPARE(again.stop(), 0);
    }

    // The broker absent at the start while the queue overflows, then restarted without
    // persistence (its retained messages gone), then Home Assistant's birth message: the
    // records are there after each, and are sent again for the last.
    void discoveryOutlivesTheBroker()
    {
        BrokerOptions options;
        // Without persistence a stopped broker forgets its retained messages, so the records found
        // after the restart must have been published again.
        options.persistence = false;
        // Only constructed here: its URL goes into the configuration before it runs, and the same
        // address has to serve for both starts below.
        BrokerProcess broker(options);
        SimProcess sim({QStringLiteral("--pace"), QStringLiteral("--address"), QStringLiteral("1")});
        QVERIFY(!sim.devicePath().isEmpty());
        // Count 4: sensor 4 is absent, so three records.
        const QStringList records{QStringLiteral("homeassistant/sensor/cab/east_1_1_1/config"),
                                  QStringLiteral("homeassistant/sensor/cab/east_1_1_2/config"),
                                  QStringLiteral("homeassistant/sensor/cab/east_1_1_3/config")};
        DaemonProcess daemon(writeConfig(QStringLiteral("discovery.toml"), broker, QStringLiteral("cab"),
                                         QStringLiteral("discovery = true\nqueue = 5"),
                                         QStringLiteral("[log]\nfolder = \"%1\"\n").arg(dir_.filePath(QStringLiteral("log")))
                                             + lineToml(QStringLiteral("east"), sim.devicePath(),
                                                        moduleToml(1, QStringLiteral("1"), 4, 50))));
        // Thirty readings into a queue of five.
        const QString log = dir_.filePath(QStringLiteral("log/east/readings-%1.csv").arg(QDate::currentDate().toString(Qt::ISODate)));
        // The log grows without a broker and so shows that readings were taken. This wait has to
        // come before broker.start(), or the queue of five could drain instead of overflowing.
        QVERIFY2(QTest::qWaitFor([&] { return rowsOf(log) >= 30; }, WaitMs), qPrintable(daemon.said()));

        // Compares the whole list, so a record too many, such as one for the absent sensor 4,
        // fails just as a missing one does.
        const auto recordsKept = [&] { return sorted(retained(broker, QStringLiteral("homeassistant/#")).keys()) == records; };
        QVERIFY(broker.start());
        QVERIFY2(QTest::qWaitFor(recordsKept, WaitMs),
                 qPrintable(daemon.said() + retained(broker, QStringLiteral("homeassistant/#")).keys().join(QLatin1Char(' '))));

        broker.stop();
        QVERIFY(broker.start());
        QVERIFY2(QTest::qWaitFor(recordsKept, WaitMs), qPrintable(daemon.said()));
        QVERIFY(retained(broker, QStringLiteral("qt6400/cab/status")).contains(QStringLiteral("qt6400/cab/status")));

        // The filter stops at sensor/#, which keeps the birth message on homeassistant/status out
        // of the topics counted below.
        Subscriber live(broker.port(), QStringLiteral("homeassistant/sensor/#"));
        QVERIFY(live.waitSubscribed());
        // Counts distinct topics, so one record sent three times does not pass for three records.
        // The retained copies handed over on subscribing are left out.
        const auto sentAgain = [&] {
            QSet<QString> topics;
            for (const MqttMessage &m : live.messages()) {
                if (!m.retained)
                    topics.insert(m.topic);
            }
            return topics.size() == records.size();
        };
        // Leaves time for records still on their way after the reconnect. If all three came live
        // here, the check after the birth message would prove nothing.
        QTest::qWait(500);
        QVERIFY(!sentAgain());
        // execute() blocks until the tool ends and gives a negative value if it cannot be started,
        // so a missing mosquitto_pub fails here and not as a timeout below.
        QCOMPARE(QProcess::execute(QStringLiteral("mosquitto_pub"),
                                   {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                                    QString::number(broker.port()), QStringLiteral("-t"), QStringLiteral("homeassistant/status"),
                                    QStringLiteral("-m"), QStringLiteral("online")}),
                 0);
        QVERIFY2(QTest::qWaitFor(sentAgain, WaitMs), qPrintable(daemon.said()));
        QCOMPARE(daemon.stop(), 0);
    }

    // Client ids and line names may both hold _: plant_x's line l1 and plant's line x_l1 keep
    // records, ids and devices of their own.
    void twoPollersKeepTheirIds()
    {
        BrokerProcess broker;
        QVERIFY(broker.start());
        SimProcess first({QStringLiteral("--pace"), QStringLiteral("--address"), QStringLiteral("1")});
        SimProcess second({QStringLiteral("--pace"), QStringLiteral("--address"), QStringLiteral("1")});
        // Joined with an underscore, both pairs would read plant_x_l1: plant_x with l1, and plant
        // with x_l1. Module address, channel and count are the same too, so nothing else tells the
        // two apart.
        DaemonProcess one(writeConfig(QStringLiteral("plant_x.toml"), broker, QStringLiteral("plant_x"),
                                      QStringLiteral("discovery = true"),
                                      lineToml(QStringLiteral("l1"), first.devicePath(), moduleToml(1, QStringLiteral("1"), 2, 200))));
        DaemonProcess two(writeConfig(QStringLiteral("plant.toml"), broker, QStringLiteral("plant"),
                                      QStringLiteral("discovery = true"),
                                      lineToml(QStringLiteral("x_l1"), second.devicePath(), moduleToml(1, QStringLiteral("1"), 2, 200))));
        QHash<QString, QByteArray> records;
        // Two pollers with two sensors each make four records. Waiting for at least four and then
        // comparing with exactly four lets a surplus fail with its number. The lambda leaves its
        // last answer in records for the checks below.
        QVERIFY2(QTest::qWaitFor([&] {
            records = retained(broker, QStringLiteral("homeassistant/#"));
            return records.size() >= 4;
        }, WaitMs), qPrintable(one.said() + two.said()));
        QCOMPARE(records.size(), 4);
        QSet<QString> ids;
        QSet<QString> devices;
        QSet<QString> states;
        for (const QByteArray &payload : std::as_const(records)) {
            const QJsonObject record = json(payload);
            ids.insert(record.value(QStringLiteral("unique_id")).toString());
            // The two sensors of a module belong to one device, so four records name two devices,
            // while ids and state topics differ in each.
            devices.insert(record.value(QStringLiteral("device")).toObject().value(QStringLiteral("identifiers")).toArray().at(0).toString());
            states.insert(record.value(QStringLiteral("state_topic")).toString());
        }
        QCOMPARE(ids.size(), 4);
        QCOMPARE(devices.size(), 2);
        QCOMPARE(states.size(), 4);
        QCOMPARE(one.stop(), 0);
        QCOMPARE(two.stop(), 0);
    }
};

// Runs the tests under a QCoreApplication, so no display is needed. The moc include below has to
// stay because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestServiceState)
#include "tst_servicestate.moc"
