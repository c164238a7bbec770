// SPDX-License-Identifier: GPL-3.0-or-later
// qt6400d's Sparkplug B edge node against an independent host: Debian's mosquitto, the module
// simulator on the lines, and Eclipse Tahu's codec with MQTT.js on Node.js decoding what the
// service sends (tests/service/sparkplughost).
#include "brokerprocess.h"
#include "daemonprocess.h"
#include "simprocess.h"
#include "sparkplughost.h"

#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <signal.h>

using testsupport::BrokerProcess;
using testsupport::SimProcess;
using testsupport::SparkplugHost;
using testsupport::SparkplugMessage;

namespace {

constexpr int WaitMs = 20000;

using Daemon = testsupport::DaemonProcess;

// The addresses are one argument, a comma-separated list, so a single simulator can stand for
// several modules on a line, as "1,5" does below.
QStringList simArgs(const QString &addresses, const QStringList &more)
{
    return QStringList{QStringLiteral("--pace"), QStringLiteral("--address"), addresses} + more;
}

// TOML attaches each [[line.module]] to the latest [[line]], so the line's own keys have to come
// before the modules' text.
QString line(const QString &name, const QString &port, const QString &modules)
{
    return QStringLiteral("[[line]]\nname = \"%1\"\nport = \"%2\"\ntimeout_ms = 100\nretries = 0\n%3").arg(name, port, modules);
}

// An empty name leaves the key out, and the tests then expect the device to be called after its
// line and address, such as east-1. The name is filled in last, so a percent sign in it is not
// taken for a place marker.
QString module(int address, const QString &channels, int count, int intervalMs, const QString &name = {})
{
    return QStringLiteral("[[line.module]]\naddress = %1\nchannels = \"%2\"\ncount = %3\ninterval_ms = %4\n%5")
        .arg(address).arg(channels).arg(count).arg(intervalMs)
        .arg(name.isEmpty() ? QString() : QStringLiteral("name = \"%1\"\n").arg(name));
}

// Gives -1 when the metric or its value is missing, which no real bdSeq can be, so a caller can
// tell absence from 0.
qint64 bdSeqOf(const SparkplugMessage &m)
{
    return m.metric(QStringLiteral("bdSeq")).value(QStringLiteral("value")).toInteger(-1);
}

// Every message of the node but its deaths, in order: seq counts on by one from each NBIRTH's 0.
QString seqGap(const QList<SparkplugMessage> &messages)
{
    // Before the first NBIRTH nothing valid is expected, so a message carrying a seq of 0 to 255
    // ahead of it is reported.
    qint64 expected = -1;
    for (const SparkplugMessage &m : messages) {
        // These stand outside the count: an NDEATH carries no seq, and NCMD and STATE come from
        // the host. They neither get checked nor move the expected number on.
        if (m.type() == QLatin1String("NDEATH") || m.type() == QLatin1String("NCMD") || m.type() == QLatin1String("STATE"))
            continue;
        const qint64 seq = m.payload.value(QStringLiteral("seq")).toInteger(-1);
        if (m.type() == QLatin1String("NBIRTH")) {
            if (seq != 0)
                return QStringLiteral("NBIRTH with seq %1").arg(seq);
        } else if (seq != expected) {
            return QStringLiteral("%1 %2 with seq %3, %4 expected").arg(m.type(), m.device()).arg(seq).arg(expected);
        }
        // The number is one byte wide: 0 from an NBIRTH makes 1 the next, and 255 is followed by
        // 0.
        expected = (seq + 1) % 256;
    }
    return {};
}

} // namespace

class TestSparkplug : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    // The sparkplug text holds plain keys that land in the [sparkplug] table, so it has to come
    // before lines, which opens tables of its own. The client id is fixed at "cab", which is also
    // the edge node id where a test gives none.
    QString writeConfig(const QString &name, const BrokerProcess &broker, const QString &sparkplug, const QString &lines)
    {
        const QString path = dir_.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(QStringLiteral("[mqtt]\nurl = \"%1\"\nclient_id = \"cab\"\nreconnect_s = 1\njson = false\n"
                                  "[sparkplug]\ngroup_id = \"plant\"\n%2\n%3")
                       .arg(broker.url(), sparkplug, lines).toUtf8());
        return path;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        QVERIFY2(QFile::exists(SparkplugHost::script()), "SPARKPLUG_HOST names no host script");
        // The host script needs this package to decode payloads. Looking for it here turns a
        // missing installation into a clear message instead of a timeout in each test.
        QVERIFY2(QFile::exists(QFileInfo(SparkplugHost::script()).dir().filePath(QStringLiteral("node_modules/sparkplug-payload"))),
                 "sparkplug-payload is not installed: run scripts/install-deps.sh");
    }

    // Births with every metric, the pinned values, an absent sensor as null, °C and aliases;
    // data by exception under those aliases; seq without a gap; and after a kill -9 the
    // broker's NDEATH carries the bdSeq of the last NBIRTH.
    void birthsDataAndDeath()
    {
        BrokerProcess broker;
        QVERIFY(broker.start());
        // A drift of 0 holds the values still, which the check for silence below relies on.
        // Readings are given as channel:sensor=value. 25.25 and -2 are exact in binary, so they
        // pass through a Float metric unchanged and can be compared without tolerance.
        SimProcess steady(simArgs(QStringLiteral("1,5"), {QStringLiteral("--drift"), QStringLiteral("0"),
                                                          QStringLiteral("--reading"), QStringLiteral("1:1=25.25"),
                                                          QStringLiteral("--reading"), QStringLiteral("1:4=absent"),
                                                          QStringLiteral("--reading"), QStringLiteral("2:3=-2.00")}));
        // The counterpart to the steady simulator: its values keep changing, so its module has
        // data to send all the time.
        SimProcess drifting(simArgs(QStringLiteral("17"), {QStringLiteral("--drift"), QStringLiteral("5000")}));
        SparkplugHost host(broker.port(), QStringLiteral("plant"));
        // The host has to be listening before the daemon starts: births are not retained, and one
        // sent earlier would be lost to it.
        QVERIFY2(host.waitSubscribed(), qPrintable(host.errors()));
        Daemon daemon(writeConfig(QStringLiteral("births.toml"), broker, QStringLiteral("edge_node_id = \"cab1\""),
                                  line(QStringLiteral("east"), steady.devicePath(),
                                       module(1, QStringLiteral("1-2"), 4, 300) + module(5, QStringLiteral("1"), 4, 300, QStringLiteral("boiler")))
                                      + line(QStringLiteral("west"), drifting.devicePath(), module(17, QStringLiteral("1"), 2, 200))));
        // Gives the first birth of the device, or a message with an empty topic if there is none
        // yet, which is what the wait below tests for.
        const auto birthOf = [&](const QString &device) {
            for (const SparkplugMessage &m : host.ofType(QStringLiteral("DBIRTH"))) {
                if (m.device() == device)
                    return m;
            }
            return SparkplugMessage{};
        };
        QVERIFY2(QTest::qWaitFor([&] {
            return !birthOf(QStringLiteral("east-1")).topic.isEmpty() && !birthOf(QStringLiteral("boiler")).topic.isEmpty()
                && !birthOf(QStringLiteral("west-17")).topic.isEmpty() && host.ofType(QStringLiteral("DDATA")).size() >= 3;
        }, WaitMs), qPrintable(daemon.said() + host.errors()));

        // value(0) on an empty list gives a default message, so a missing NBIRTH fails in the
        // comparison instead of reading past the end.
        const SparkplugMessage nbirth = host.ofType(QStringLiteral("NBIRTH")).value(0);
        QCOMPARE(nbirth.topic, QStringLiteral("spBv1.0/plant/NBIRTH/cab1"));
        QCOMPARE(nbirth.payload.value(QStringLiteral("seq")).toInteger(), 0);
        QVERIFY(bdSeqOf(nbirth) >= 0);
        QCOMPARE(nbirth.metric(QStringLiteral("bdSeq")).value(QStringLiteral("type")).toString(), QStringLiteral("Int64"));
        const QJsonObject rebirth = nbirth.metric(QStringLiteral("Node Control/Rebirth"));
        QCOMPARE(rebirth.value(QStringLiteral("type")).toString(), QStringLiteral("Boolean"));
        // The default of true makes a missing value fail, where a plain toBool() would let it pass
        // as false.
        QCOMPARE(rebirth.value(QStringLiteral("value")).toBool(true), false);

        // east-1 reads channels 1 and 2, sensors 1 to 4: eight metrics, all of them in its birth.
        const SparkplugMessage east = birthOf(QStringLiteral("east-1"));
        QCOMPARE(east.payload.value(QStringLiteral("metrics")).toArray().size(), 8);
        const QJsonObject pinned = east.metric(QStringLiteral("channel 1/sensor 1"));
        QCOMPARE(pinned.value(QStringLiteral("type")).toString(), QStringLiteral("Float"));
        QCOMPARE(pinned.value(QStringLiteral("properties")).toObject().value(QStringLiteral("engUnit")).toObject()
                     .value(QStringLiteral("value")).toString(), QStringLiteral("°C"));
        QVERIFY(pinned.value(QStringLiteral("timestamp")).toInteger() > 0);
        QSet<qint64> aliases;
        for (const SparkplugMessage &birth : {east, birthOf(QStringLiteral("boiler")), birthOf(QStringLiteral("west-17"))}) {
            for (const QJsonValue &m : birth.payload.value(QStringLiteral("metrics")).toArray())
                aliases.insert(m.toObject().value(QStringLiteral("alias")).toInteger(-1));
        }
        // The sizes add up to 14 only if no alias is used twice anywhere in the node: data
        // messages carry no names, so an alias has to be unique across devices and not just within
        // one.
        QCOMPARE(aliases.size(), 8 + 4 + 2);
        QVERIFY(!aliases.contains(-1));
        // The channel read after the birth came as data: wait for the pinned values there or in it.
        const auto valueOf = [&](const QString &device, const QString &name) {
            const QJsonObject born = birthOf(device).metric(name);
            // Starts from the value in the birth and lets each later data message under the same
            // alias replace it, so the result is the latest value the host could know.
            QJsonValue value = born.value(QStringLiteral("value"));
            const qint64 alias = born.value(QStringLiteral("alias")).toInteger();
            for (const SparkplugMessage &m : host.ofType(QStringLiteral("DDATA"))) {
                if (m.device() != device)
                    continue;
                for (const QJsonValue &d : m.payload.value(QStringLiteral("metrics")).toArray()) {
                    if (d.toObject().value(QStringLiteral("alias")).toInteger() == alias)
                        value = d.toObject().value(QStringLiteral("value"));
                }
            }
            return value;
        };
        // Channel 2 may follow the birth as data, so this value is waited for. Once it is in, the
        // channel 1 values are compared without a wait.
        QVERIFY(QTest::qWaitFor([&] { return valueOf(QStringLiteral("east-1"), QStringLiteral("channel 2/sensor 3")).toDouble() == -2.0; }, WaitMs));
        QCOMPARE(valueOf(QStringLiteral("east-1"), QStringLiteral("channel 1/sensor 1")).toDouble(), 25.25);
        // A missing value would be undefined in Qt's JSON, for which isNull() is false. So this
        // asks for an explicit null, both here and in the birth itself.
        QVERIFY(valueOf(QStringLiteral("east-1"), QStringLiteral("channel 1/sensor 4")).isNull());
        QCOMPARE(east.metric(QStringLiteral("channel 1/sensor 4")).value(QStringLiteral("value")).isNull(), true);

        // Data by exception: a steady module sends no data after its channels are in; every
        // data message names its metrics by alias only, with the reply's time.
        for (const SparkplugMessage &m : host.ofType(QStringLiteral("DDATA"))) {
            for (const QJsonValue &d : m.payload.value(QStringLiteral("metrics")).toArray()) {
                QVERIFY(!d.toObject().contains(QStringLiteral("name")));
                // The set was filled from the births, so data under an alias that no birth
                // announced fails here.
                QVERIFY(aliases.contains(d.toObject().value(QStringLiteral("alias")).toInteger()));
                QVERIFY(d.toObject().value(QStringLiteral("timestamp")).toInteger() > 0);
            }
        }
        const auto dataOf = [&](const QString &device) {
            int n = 0;
            for (const SparkplugMessage &m : host.ofType(QStringLiteral("DDATA")))
                n += m.device() == device;
            return n;
        };
        // Both counts are taken before the same two seconds. The boiler's must stand still while
        // its interval of 300 ms passes about six times; west-17's must grow, which shows that the
        // silence is not a stalled daemon or host.
        const int boilerData = dataOf(QStringLiteral("boiler"));
        const int westData = dataOf(QStringLiteral("west-17"));
        QTest::qWait(2000);
        QCOMPARE(dataOf(QStringLiteral("boiler")), boilerData);
        QVERIFY2(dataOf(QStringLiteral("west-17")) > westData, "the drifting module sent no data");
        // Looked at before the kill, over everything the host has received since it subscribed.
        const QString gap = seqGap(host.messages());
        QVERIFY2(gap.isEmpty(), qPrintable(gap));

        daemon.stop(SIGKILL);
        // The broker sends the will once it notices that the connection is lost, at the latest
        // after one and a half keep-alive intervals, hence a limit longer than WaitMs.
        QVERIFY2(QTest::qWaitFor([&] { return !host.ofType(QStringLiteral("NDEATH")).isEmpty(); }, 60000),
                 "no NDEATH after the kill");
        // The will was handed over on connecting, before the NBIRTH was sent, so equal numbers
        // show that the two were made for the same session.
        QCOMPARE(bdSeqOf(host.ofType(QStringLiteral("NDEATH")).last()), bdSeqOf(host.ofType(QStringLiteral("NBIRTH")).last()));
        QCOMPARE(host.ofType(QStringLiteral("NDEATH")).last().topic, QStringLiteral("spBv1.0/plant/NDEATH/cab1"));
    }

    // An NCMD rebirth gets a new NBIRTH and every device's DBIRTH, on the same bdSeq; a module
    // whose device is gone dies (DDEATH) and is born again when it is back; a stop says NDEATH.
    void rebirthAndDeviceDeath()
    {
        BrokerProcess broker;
        QVERIFY(broker.start());
        const QString link = dir_.filePath(QStringLiteral("ttyWEST"));
        SimProcess east(simArgs(QStringLiteral("1"), {QStringLiteral("--drift"), QStringLiteral("0")}));
        // Held by pointer so that the test can end this simulator and start another midway. The
        // link gives both the same path, which the daemon's configuration names.
        auto west = std::make_unique<SimProcess>(simArgs(QStringLiteral("2"), {QStringLiteral("--drift"), QStringLiteral("0"),
                                                                               QStringLiteral("--link"), link}));
        SparkplugHost host(broker.port(), QStringLiteral("plant"));
        QVERIFY(host.waitSubscribed());
        Daemon daemon(writeConfig(QStringLiteral("rebirth.toml"), broker, QString(),
                                  line(QStringLiteral("east"), east.devicePath(), module(1, QStringLiteral("1"), 2, 200))
                                      + line(QStringLiteral("west"), link, module(2, QStringLiteral("1"), 2, 200))));
        // With no device given it counts the messages whose device is empty, as for NBIRTH and
        // NDEATH. For DBIRTH and DDEATH the device has to be named.
        const auto count = [&](const QString &type, const QString &device = {}) {
            int n = 0;
            for (const SparkplugMessage &m : host.ofType(type))
                n += m.device() == device;
            return n;
        };
        // Exactly one birth each, since the counts of 2 and 3 awaited below build on it.
        QVERIFY2(QTest::qWaitFor([&] { return count(QStringLiteral("DBIRTH"), QStringLiteral("east-1")) == 1
                                              && count(QStringLiteral("DBIRTH"), QStringLiteral("west-2")) == 1; }, WaitMs),
                 qPrintable(daemon.said()));
        // The edge node id is the client id when the file gives none.
        QCOMPARE(host.ofType(QStringLiteral("NBIRTH")).value(0).topic, QStringLiteral("spBv1.0/plant/NBIRTH/cab"));

        // The argument is the edge node id, here the client id from the configuration.
        host.command("rebirth cab");
        QVERIFY2(QTest::qWaitFor([&] { return count(QStringLiteral("NBIRTH")) == 2 && count(QStringLiteral("DBIRTH"), QStringLiteral("east-1")) == 2
                                              && count(QStringLiteral("DBIRTH"), QStringLiteral("west-2")) == 2; }, WaitMs),
                 qPrintable(daemon.said()));
        const auto births = host.ofType(QStringLiteral("NBIRTH"));
        // A bdSeq belongs to the MQTT connection, whose will is already with the broker. A rebirth
        // keeps that connection, so a new number would no longer match the NDEATH to come.
        QCOMPARE(bdSeqOf(births[1]), bdSeqOf(births[0]));

        west.reset();
        QVERIFY2(QTest::qWaitFor([&] { return count(QStringLiteral("DDEATH"), QStringLiteral("west-2")) == 1; }, WaitMs),
                 qPrintable(daemon.said()));
        // The other line has to be untouched by the loss of west.
        QCOMPARE(count(QStringLiteral("DDEATH"), QStringLiteral("east-1")), 0);
        west = std::make_unique<SimProcess>(simArgs(QStringLiteral("2"), {QStringLiteral("--drift"), QStringLiteral("0"),
                                                                          QStringLiteral("--link"), link}));
        // The third birth of west-2: the first at the start, the second from the rebirth command,
        // this one from its return.
        QVERIFY2(QTest::qWaitFor([&] { return count(QStringLiteral("DBIRTH"), QStringLiteral("west-2")) == 3; }, WaitMs),
                 qPrintable(daemon.said()));
        // By now the sequence runs through two NBIRTHs, a DDEATH and a lone DBIRTH, each of which
        // has to keep the count.
        const QString gap = seqGap(host.messages());
        QVERIFY2(gap.isEmpty(), qPrintable(gap));

        QCOMPARE(daemon.stop(), 0);
        // More than one NDEATH is accepted; the last one is compared, and it still has to carry
        // the number of the first birth.
        QVERIFY(QTest::qWaitFor([&] { return count(QStringLiteral("NDEATH")) >= 1; }, WaitMs));
        QCOMPARE(bdSeqOf(host.ofType(QStringLiteral("NDEATH")).last()), bdSeqOf(births[0]));
    }

    // With a primary host: no birth before its STATE says online; its offline ends the session
    // (NDEATH), and its next online gets births on a new bdSeq.
    void waitsForThePrimaryHost()
    {
        BrokerProcess broker;
        QVERIFY(broker.start());
        SimProcess sim(simArgs(QStringLiteral("1"), {QStringLiteral("--drift"), QStringLiteral("0")}));
        // The third argument is the host id and has to equal primary_host in the configuration
        // below, or the daemon would be waiting for a different host.
        SparkplugHost host(broker.port(), QStringLiteral("plant"), QStringLiteral("scada"));
        QVERIFY(host.waitSubscribed());
        Daemon daemon(writeConfig(QStringLiteral("primary.toml"), broker, QStringLiteral("primary_host = \"scada\""),
                                  line(QStringLiteral("east"), sim.devicePath(), module(1, QStringLiteral("1"), 2, 200))));
        // Waits for a sign in the output that the daemon has come as far as Sparkplug, so the
        // three seconds of silence are measured on a running service and not on one still
        // starting.
        QVERIFY(QTest::qWaitFor([&] { return daemon.said().contains(QLatin1String("Sparkplug")); }, WaitMs));
        QTest::qWait(3000);
        QVERIFY2(host.ofType(QStringLiteral("NBIRTH")).isEmpty(), "born before the primary host was online");

        host.command("online");
        QVERIFY2(QTest::qWaitFor([&] { return !host.ofType(QStringLiteral("DBIRTH")).isEmpty(); }, WaitMs),
                 qPrintable(daemon.said()));
        const qint64 first = bdSeqOf(host.ofType(QStringLiteral("NBIRTH")).value(0));

        host.command("offline");
        QVERIFY2(QTest::qWaitFor([&] { return !host.ofType(QStringLiteral("NDEATH")).isEmpty(); }, WaitMs),
                 qPrintable(daemon.said()));
        QCOMPARE(bdSeqOf(host.ofType(QStringLiteral("NDEATH")).value(0)), first);
        // The first pause lets messages still under way arrive, the second must add none. All
        // types are counted, so a birth or a device message after the offline would show as well.
        QTest::qWait(1500);
        const int messages = int(host.messages().size());
        QTest::qWait(1500);
        QCOMPARE(int(host.messages().size()), messages);

        host.command("online");
        QVERIFY2(QTest::qWaitFor([&] { return host.ofType(QStringLiteral("NBIRTH")).size() == 2; }, WaitMs),
                 qPrintable(daemon.said()));
        // A will cannot be changed on an open connection, so a new session needs a new one with
        // the next number. It wraps as one byte: after 255 comes 0.
        QCOMPARE(bdSeqOf(host.ofType(QStringLiteral("NBIRTH")).last()), (first + 1) % 256);
        QCOMPARE(daemon.stop(), 0);
    }
};

QTEST_GUILESS_MAIN(TestSparkplug)
#include "tst_sparkplug.moc"
