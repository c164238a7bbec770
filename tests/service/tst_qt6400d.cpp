// SPDX-License-Identifier: GPL-3.0-or-later
// qt6400d as a whole program: Debian's mosquitto on a free loopback port, mosquitto_sub as an
// independent subscriber, and the paced module simulator on the lines (or, where one module
// of a line must fall silent while the other answers, modules the test plays itself).
#include "brokerprocess.h"
#include "daemonprocess.h"
#include "ptypair.h"
#include "simprocess.h"

#include "modbus/framecodec.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>
#include <unistd.h>

using testsupport::BrokerProcess;
using testsupport::MqttMessage;
using testsupport::SimProcess;
using testsupport::Subscriber;

namespace {

// The limit for the polled waits. qWaitFor returns as soon as its condition holds, so a passing
// run seldom spends it and raising it slows down only failing runs.
constexpr int WaitMs = 15000;
// How long brokerAwayThenBack keeps the broker stopped. The number of log rows it demands for that
// time is worked out from this value.
constexpr int AwayMs = 15000;

// The bad configuration test starts the program itself with QProcess, because there it is expected
// to end on its own; the other tests go through Daemon.
QString daemonPath()
{
    return testsupport::DaemonProcess::executable();
}

// A payload that is no JSON object gives an empty object, in which a key reads as 0, false or an
// empty string. A check that expects false therefore has to make sure that the message or the key
// exists as well.
QJsonObject json(const QByteArray &payload)
{
    return QJsonDocument::fromJson(payload).object();
}

using Daemon = testsupport::DaemonProcess;

// Modules played on a pseudo-terminal: each answers its register reads at once with the value
// 25.25, until it is told to fall silent.
class PlayedBus : public QObject {
public:
    // The replies are sent from a notifier's slot, so the bus answers only while the test's event
    // loop runs, that is inside qWait, qWaitFor or another call that processes events. Code that
    // blocks the thread makes all modules fall silent.
    explicit PlayedBus(QSet<int> answering) : answering_(std::move(answering))
    {
        notifier_ = new QSocketNotifier(pty_.masterFd(), QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, &PlayedBus::take);
    }
    // The far end of the pseudo-terminal, given to the daemon as the line's port; the test keeps
    // the master end for itself.
    QString device() const { return pty_.slavePath(); }
    // Takes effect from the next request handled. The address is still counted in asked_, so a
    // test can see how often a silent module is tried.
    void silence(int address) { answering_.remove(address); }
    // Requests seen for the address so far, answered or not, and retries included; 0 for one that
    // was never asked.
    int asked(int address) const { return asked_.value(address); }

private:
    // Collects what has arrived, cuts it into requests of eight bytes and answers each in turn.
    // The cutting goes by length alone, with no look at the checksum or the function code, so a
    // request of another length would shift all that follow.
    void take()
    {
        // Reads until nothing is left, so that one activation can take several requests. This
        // needs a non-blocking master descriptor: on a blocking one the last read would wait and
        // hold up the event loop.
        char bytes[256];
        ssize_t n = 0;
        while ((n = ::read(pty_.masterFd(), bytes, sizeof bytes)) > 0)
            in_.append(bytes, n);
        // Every request of the service is an eight-byte register read.
        while (in_.size() >= 8) {
            // Fewer than eight bytes stay in in_ until the next activation, so a request split
            // over two reads is put together before it is looked at.
            const QByteArray request = in_.left(8);
            in_.remove(0, 8);
            // Through quint8 because char may be signed: an address above 127 would otherwise come
            // out negative and miss its entry in the set.
            const int address = quint8(request[0]);
            // Counted before the test for silence, since silentModuleGoesOffline needs the number
            // of requests that got no answer.
            ++asked_[address];
            if (!answering_.contains(address))
                continue;
            // The low byte of the register count. A Modbus register read is address, function, two
            // bytes of start, two of count and two of CRC; the high count byte is 0 for the few
            // sensors asked here.
            const int count = quint8(request[5]);
            QByteArray reply;
            // Address and function are echoed and the number of data bytes follows, two for each
            // register: a request for 4 registers gets 8 here and a reply of 11 bytes before its
            // CRC.
            reply.append(request[0]).append(request[1]).append(char(2 * count));
            // Each register holds 0x09DD, high byte first: 9 * 256 + 221 = 2525, which is 25.25 in
            // hundredths of a degree.
            for (int k = 0; k < count; ++k)
                reply.append(char(0x09)).append(char(0xDD));
            // The second argument is the index of the last byte filled so far, not the length: for
            // one register the reply has 5 bytes and 4 is passed.
            rtu::putCrc(reply, qint16(reply.size() - 1));
            pty_.write(reply);
        }
    }

    // Declared first so that it is open by the time the constructor asks it for the master
    // descriptor.
    testsupport::PtyPair pty_;
    QSocketNotifier *notifier_ = nullptr;
    // The addresses that still get a reply; silence() takes them out one by one and nothing puts
    // them back.
    QSet<int> answering_;
    QHash<int, int> asked_;
    // Bytes received that do not yet make a whole request.
    QByteArray in_;
};

// The rows of a day file as text, without the header. A file that does not exist yet gives an
// empty list, so tests can poll it before the daemon has created it.
QStringList logRows(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // Splitting at CRLF and skipping empty parts gives no extra entry for the line end that closes
    // the file: a header and two rows come out as three parts, then two rows.
    QStringList rows = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // removeFirst needs an element, and a file just created may still be empty.
    if (!rows.isEmpty())
        rows.removeFirst(); // the header
    return rows;
}

// The times of the rows of one sensor, oldest first.
QStringList logTimes(const QString &file, const QString &addressChannelSensor)
{
    // A row reads time,address,channel,sensor,raw,value. The time is what stands before the first
    // comma, and the rest is compared with the wanted "address,channel,sensor".
    QStringList times;
    for (const QString &row : logRows(file)) {
        // The comma added to the wanted text closes the sensor number: "1,1,1," does not match a
        // row that goes on with "1,1,10,".
        const qsizetype comma = row.indexOf(QLatin1Char(','));
        if (row.mid(comma + 1).startsWith(addressChannelSensor + QLatin1Char(',')))
            times.append(row.left(comma));
    }
    return times;
}

// The times of the messages the service sent while the subscriber was subscribed, oldest first.
// A retained message is the broker's copy, handed again at each subscription (mosquitto_sub
// subscribes again after every reconnection), not a message sent anew.
QStringList payloadTimes(const QList<MqttMessage> &messages)
{
    // The time serves as the identity of a reading. The log and the messages carry it in the same
    // text form, so the lists made here and in logTimes can be compared directly.
    QStringList times;
    for (const MqttMessage &m : messages) {
        if (!m.retained)
            times.append(json(m.payload).value(QStringLiteral("time")).toString());
    }
    return times;
}

} // namespace

// Tests that follow messages wait for their subscription before they start the daemon, because
// payloadTimes leaves out retained copies and would miss whatever was sent earlier. The folder
// dir_ is shared by the whole run: cleanup empties the log in it, while the persist folders stay
// and so have a name of their own in each test.
class TestQt6400d : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    // The path depends on the local date at the moment of the call, as the log keeps one file a
    // day in a folder for each line.
    QString logFile(const QString &line) const
    {
        return dir_.filePath(QStringLiteral("log/%1/readings-%2.csv")
                                 .arg(line, QDate::currentDate().toString(Qt::ISODate)));
    }

    QString writeConfig(const QString &name, const BrokerProcess &broker, const QString &mqttExtra,
                        const QString &lines)
    {
        const QString path = dir_.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        // An empty mqttExtra still leaves its line blank, which keeps the numbers below the same.
        // The four texts go into one arg() call, which replaces them in a single pass, so a
        // percent sign inside a path is not taken for a placeholder.
        file.write(QStringLiteral("[mqtt]\nurl = \"%1\"\nclient_id = \"cab\"\nreconnect_s = 1\n%2\n"
                                  "[log]\nfolder = \"%3\"\n%4")
                       .arg(broker.url(), mqttExtra, dir_.filePath(QStringLiteral("log")), lines)
                       .toUtf8());
        return path;
    }

    // The modules' text has to follow directly: in TOML a [[line.module]] belongs to the last
    // [[line]] before it. The text "timeout_ms = 100" is searched for and replaced in
    // silentModuleGoesOffline, so the two must be changed together.
    static QString line(const QString &name, const QString &port, const QString &modules)
    {
        return QStringLiteral("[[line]]\nname = \"%1\"\nport = \"%2\"\ntimeout_ms = 100\n%3").arg(name, port, modules);
    }
    // Five rows of text for each module, which the expected line numbers of the bad configurations
    // count on. The channels are a string, as a range such as "1-2" is allowed.
    static QString module(int address, const QString &channels, int count, int intervalMs)
    {
        return QStringLiteral("[[line.module]]\naddress = %1\nchannels = \"%2\"\ncount = %3\ninterval_ms = %4\n")
            .arg(address).arg(channels).arg(count).arg(intervalMs);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        // Checked once at the start: when initTestCase fails, Qt Test skips the test functions,
        // which is clearer than each of them running into its timeout.
        QVERIFY2(QFileInfo::exists(SimProcess::executable()), "QT6400_SIM names no simulator");
    }

    // Qt Test calls this after each test function and after each data row, failed ones included.
    // Without it rows of an earlier test would be counted by the next, and the check that a bad
    // configuration creates no log folder would find an old one.
    void cleanup()
    {
        QDir(dir_.filePath(QStringLiteral("log"))).removeRecursively();
    }

    // Every module's channels on their topics with the pinned values, absent as null, the
    // statuses, the discovery records; SIGTERM then leaves the service offline and the log whole.
    void publishesEveryModuleOfEveryLine()
    {
        BrokerProcess broker;
        QVERIFY(broker.start());
        // A pinned reading is written channel:sensor=value. The checks below look for 1:1 on
        // qt6400/east/1/1/1, for the absent 1:4 on qt6400/east/1/1/4 and for 2:3 on
        // qt6400/east/1/2/3.
        SimProcess east({QStringLiteral("--pace"), QStringLiteral("--address"), QStringLiteral("1,5"),
                         QStringLiteral("--drift"), QStringLiteral("0"), QStringLiteral("--reading"),
                         QStringLiteral("1:1=25.25"), QStringLiteral("--reading"), QStringLiteral("1:4=absent"),
                         QStringLiteral("--reading"), QStringLiteral("2:3=-2.00")});
        SimProcess west({QStringLiteral("--pace"), QStringLiteral("--address"), QStringLiteral("17"),
                         QStringLiteral("--drift"), QStringLiteral("0"), QStringLiteral("--reading"),
                         QStringLiteral("1:2=30.00")});
        // Without this a simulator that failed to start would put an empty port into the
        // configuration and show up only as a timeout much later.
        QVERIFY(!east.devicePath().isEmpty() && !west.devicePath().isEmpty());
        // The bare # takes in the readings and statuses under qt6400 as well as the discovery
        // records under homeassistant.
        Subscriber subscriber(broker.port(), QStringLiteral("#"));
        QVERIFY(subscriber.waitSubscribed());

        const QString config = writeConfig(
            QStringLiteral("every.toml"), broker, QStringLiteral("discovery = true"),
            line(QStringLiteral("east"), east.devicePath(),
                 module(1, QStringLiteral("1-2"), 4, 300) + module(5, QStringLiteral("1"), 4, 300))
                + line(QStringLiteral("west"), west.devicePath(), module(17, QStringLiteral("1"), 2, 300)));
        Daemon daemon(config);
        // First and last sensors stand for their channels, or the pinned one where there is one.
        // The same list is used again after the stop, to check that each of these topics was
        // retained.
        const QStringList expected = {
            "qt6400/east/1/1/1", "qt6400/east/1/1/4", "qt6400/east/1/2/3", "qt6400/east/1/2/4",
            "qt6400/east/5/1/1", "qt6400/east/5/1/4", "qt6400/west/17/1/1", "qt6400/west/17/1/2",
            "qt6400/east/1/status", "qt6400/east/5/status", "qt6400/west/17/status", "qt6400/cab/status"};
        // Once this holds, last() below has an element to return for each of these topics; on an
        // empty list it must not be called.
        const auto seenAll = [&] {
            for (const QString &topic : expected) {
                if (subscriber.on(topic).isEmpty())
                    return false;
            }
            return true;
        };
        QVERIFY2(QTest::qWaitFor(seenAll, WaitMs), qPrintable(daemon.said()));

        // The raw value is the register as read, in hundredths: 2525 for 25.25.
        const QJsonObject pinned = json(subscriber.on(QStringLiteral("qt6400/east/1/1/1")).last().payload);
        QCOMPARE(pinned.value(QStringLiteral("raw")).toInt(), 2525);
        QCOMPARE(pinned.value(QStringLiteral("value")).toDouble(), 25.25);
        // Milliseconds and a numeric offset are required, so UTC has to appear as +00:00 and a
        // trailing Z would fail.
        QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}[+-]\\d\\d:\\d\\d$"))
                    .match(pinned.value(QStringLiteral("time")).toString()).hasMatch());
        const QJsonObject absent = json(subscriber.on(QStringLiteral("qt6400/east/1/1/4")).last().payload);
        // An absent sensor reads as 0xFFFF, that is 65535. The raw number is still published, and
        // the value key stays in the message with null.
        QCOMPARE(absent.value(QStringLiteral("raw")).toInt(), 65535);
        QVERIFY(absent.value(QStringLiteral("value")).isNull());
        QVERIFY(absent.contains(QStringLiteral("value")));
        const QJsonObject negative = json(subscriber.on(QStringLiteral("qt6400/east/1/2/3")).last().payload);
        // Negative temperatures are two's complement in 16 bits: -2.00 is -200 hundredths, and
        // 65536 - 200 = 65336.
        QCOMPARE(negative.value(QStringLiteral("raw")).toInt(), 65536 - 200);
        QCOMPARE(negative.value(QStringLiteral("value")).toDouble(), -2.0);
        QCOMPARE(json(subscriber.on(QStringLiteral("qt6400/west/17/1/2")).last().payload).value(QStringLiteral("value")).toDouble(), 30.0);
        // count = 4 and 2: no sensor beyond them.
        QVERIFY(subscriber.on(QStringLiteral("qt6400/east/5/1/5")).isEmpty());
        QVERIFY(subscriber.on(QStringLiteral("qt6400/west/17/1/3")).isEmpty());

        const QJsonObject status = json(subscriber.on(QStringLiteral("qt6400/east/5/status")).last().payload);
        QCOMPARE(status.value(QStringLiteral("online")).toBool(), true);
        QVERIFY(!status.value(QStringLiteral("last_reply")).toString().isEmpty());
        // The status of a module also carries the counters of its line; a good exchange must have
        // been counted for the module to be online.
        QVERIFY(status.value(QStringLiteral("line")).toObject().value(QStringLiteral("good")).toInt() > 0);
        QCOMPARE(json(subscriber.on(QStringLiteral("qt6400/cab/status")).last().payload).value(QStringLiteral("online")).toBool(), true);

        // Discovery topics are not among those waited for, so value(0) is used: with no message it
        // gives an empty one and the comparisons fail, where last() would break the run.
        const QJsonObject discovery = json(subscriber.on(QStringLiteral("homeassistant/sensor/cab/east_1_1_1/config")).value(0).payload);
        QCOMPARE(discovery.value(QStringLiteral("unit_of_measurement")).toString(), QStringLiteral("°C"));
        QCOMPARE(discovery.value(QStringLiteral("device_class")).toString(), QStringLiteral("temperature"));
        QCOMPARE(discovery.value(QStringLiteral("state_topic")).toString(), QStringLiteral("qt6400/east/1/1/1"));
        QCOMPARE(discovery.value(QStringLiteral("unique_id")).toString(), QStringLiteral("cab/east/1/1/1"));
        // Sensor 4 of channel 1 is pinned as absent and gets no record.
        QVERIFY(subscriber.on(QStringLiteral("homeassistant/sensor/cab/east_1_1_4/config")).isEmpty());
        // Available only while both the module and the service say online: after a kill the
        // module's status is stale, the service's last will is not.
        QCOMPARE(discovery.value(QStringLiteral("availability_mode")).toString(), QStringLiteral("all"));
        // The order counts in the comparison below: the module's status topic first, then the
        // service's.
        QStringList availability;
        for (const QJsonValue &a : discovery.value(QStringLiteral("availability")).toArray()) {
            availability.append(a.toObject().value(QStringLiteral("topic")).toString());
            QVERIFY(a.toObject().value(QStringLiteral("value_template")).toString().contains(QLatin1String("value_json.online")));
        }
        QCOMPARE(availability, QStringList({QStringLiteral("qt6400/east/1/status"), QStringLiteral("qt6400/cab/status")}));

        // The service is stopped first and the broker runs on, so the retained messages fetched
        // next are the final state that a later subscriber would find.
        QCOMPARE(daemon.stop(SIGTERM), 0);
        const QList<MqttMessage> retained = testsupport::retainedMessages(broker.port(), QStringLiteral("qt6400/#"));
        // A broker retains at most one message a topic, so a map from topic to payload loses
        // nothing.
        QHash<QString, QByteArray> kept;
        for (const MqttMessage &m : retained) {
            QVERIFY(m.retained);
            kept.insert(m.topic, m.payload);
        }
        for (const QString &topic : expected)
            QVERIFY2(kept.contains(topic), qPrintable(topic));
        QCOMPARE(json(kept.value(QStringLiteral("qt6400/cab/status"))).value(QStringLiteral("online")).toBool(), false);
        // Nobody asks the modules once the service has stopped.
        for (const QString &topic : QStringList{"qt6400/east/1/status", "qt6400/east/5/status", "qt6400/west/17/status"}) {
            // The key is asked for explicitly, because a missing one would also read as false and
            // pass for offline.
            const QJsonObject module = json(kept.value(topic));
            QVERIFY2(module.contains(QStringLiteral("online")) && !module.value(QStringLiteral("online")).toBool(),
                     qPrintable(topic + QLatin1Char(' ') + kept.value(topic)));
        }
        // Stopping changes the statuses, not the readings: the last value stays on its topic.
        QCOMPARE(json(kept.value(QStringLiteral("qt6400/east/1/1/1"))).value(QStringLiteral("value")).toDouble(), 25.25);

        // The log holds every reading published, each row whole; two lines, two folders.
        const QStringList eastTimes = logTimes(logFile(QStringLiteral("east")), QStringLiteral("1,1,1"));
        // Guards last() in the comparison below, which holds the newest row against the retained
        // message of the same sensor.
        QVERIFY(!eastTimes.isEmpty());
        QCOMPARE(eastTimes.last(), json(kept.value(QStringLiteral("qt6400/east/1/1/1"))).value(QStringLiteral("time")).toString());
        // The sensors of one reply share its time, so sensor 4 has a row with the time of sensor
        // 1. Being absent it shows 65535 and then an empty value field.
        QVERIFY(logRows(logFile(QStringLiteral("east"))).contains(eastTimes.last() + QStringLiteral(",1,1,4,65535,")));
        QVERIFY(!logRows(logFile(QStringLiteral("west"))).isEmpty());
        // Every reading is a row of the log and a message published; statuses and discovery
        // records are no readings.
        QCOMPARE(json(kept.value(QStringLiteral("qt6400/cab/status"))).value(QStringLiteral("published")).toInt(),
                 logRows(logFile(QStringLiteral("east"))).size() + logRows(logFile(QStringLiteral("west"))).size());
        // The raw file is looked at because logRows cannot tell a finished last row from one cut
        // off before its line end.
        QFile eastLog(logFile(QStringLiteral("east")));
        QVERIFY(eastLog.open(QIODevice::ReadOnly));
        QVERIFY(eastLog.readAll().endsWith("\r\n"));
    }

    // Lines behind the network, named as qt6400ctl names them: the simulator listening raw
    // (tcp://) and as a Modbus TCP gateway (modbus-tcp://).
    void networkLines()
    {
        BrokerProcess broker;
        QVERIFY(broker.start());
        // Port 0 lets the system pick a free port, and devicePath() then gives the address with
        // the port actually taken.
        SimProcess raw({QStringLiteral("--pace"), QStringLiteral("--address"), QStringLiteral("1"), QStringLiteral("--drift"),
                        QStringLiteral("0"), QStringLiteral("--reading"), QStringLiteral("1:1=25.25"),
                        QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")});
        SimProcess gateway({QStringLiteral("--pace"), QStringLiteral("--address"), QStringLiteral("5"), QStringLiteral("--drift"),
                            QStringLiteral("0"), QStringLiteral("--reading"), QStringLiteral("1:2=-2.00"),
                            QStringLiteral("--modbus-tcp"), QStringLiteral("127.0.0.1:0")});
        // What the simulator reports goes unchanged into the port key, and its prefix tells the
        // daemon which of the two protocols to speak.
        QVERIFY2(raw.devicePath().startsWith(QLatin1String("tcp://")), qPrintable(raw.devicePath()));
        QVERIFY2(gateway.devicePath().startsWith(QLatin1String("modbus-tcp://")), qPrintable(gateway.devicePath()));
        // Five levels with channel 1 in the fourth, so readings match and the statuses, which have
        // four levels, do not.
        Subscriber subscriber(broker.port(), QStringLiteral("qt6400/+/+/1/+"));
        QVERIFY(subscriber.waitSubscribed());
        Daemon daemon(writeConfig(QStringLiteral("net.toml"), broker, QString(),
                                  line(QStringLiteral("east"), raw.devicePath(), module(1, QStringLiteral("1"), 2, 200))
                                      + line(QStringLiteral("west"), gateway.devicePath(), module(5, QStringLiteral("1"), 2, 200))));
        QVERIFY2(QTest::qWaitFor([&] {
            return !subscriber.on(QStringLiteral("qt6400/east/1/1/1")).isEmpty()
                && !subscriber.on(QStringLiteral("qt6400/west/5/1/2")).isEmpty();
        }, WaitMs), qPrintable(daemon.said()));
        QCOMPARE(json(subscriber.on(QStringLiteral("qt6400/east/1/1/1")).last().payload).value(QStringLiteral("value")).toDouble(), 25.25);
        QCOMPARE(json(subscriber.on(QStringLiteral("qt6400/west/5/1/2")).last().payload).value(QStringLiteral("value")).toDouble(), -2.0);
        QCOMPARE(daemon.stop(), 0);
    }

    // The broker stopped a while and started again: every reading taken meanwhile arrives
    // after the reconnect, in order.
    void brokerAwayThenBack()
    {
        BrokerProcess broker;
        QVERIFY(broker.start());
        SimProcess sim({QStringLiteral("--pace"), QStringLiteral("--address"), QStringLiteral("1")});
        // Only one sensor's topic is followed, so that each message stands for one row of logTimes
        // with "1,1,1".
        Subscriber subscriber(broker.port(), QStringLiteral("qt6400/east/1/1/1"), QStringLiteral("away-sub"));
        QVERIFY(subscriber.waitSubscribed());
        Daemon daemon(writeConfig(QStringLiteral("away.toml"), broker, QString(),
                                  line(QStringLiteral("east"), sim.devicePath(), module(1, QStringLiteral("1"), 1, 100))));
        // A few messages first, so that the outage hits a connection that was up and delivering.
        QVERIFY(QTest::qWaitFor([&] { return subscriber.messages().size() >= 3; }, WaitMs));

        broker.stop();
        // Counted after the broker has stopped. Rows from this index on were taken without a
        // broker and cannot have been delivered before, which is what the check for repeats relies
        // on.
        const int takenBefore = int(logTimes(logFile(QStringLiteral("east")), QStringLiteral("1,1,1")).size());
        // Fifteen seconds away, long enough for the client's reconnection attempts to have
        // failed again and again; a reading every 100 ms meanwhile.
        QTest::qWait(AwayMs);
        // 15000 / 100 * 9 / 10 = 135 rows at least, against 150 at the full rate: the polling must
        // not slow down while the client keeps trying to reconnect.
        QVERIFY(logTimes(logFile(QStringLiteral("east")), QStringLiteral("1,1,1")).size() >= takenBefore + AwayMs / 100 * 9 / 10);
        // The daemon still has the URL written at the start, so the broker must come back on the
        // same port.
        QVERIFY(broker.start());
        // The newest reading logged by the time the broker is back. When it arrives, the backlog
        // has been worked off up to that point.
        const QString lastAway = logTimes(logFile(QStringLiteral("east")), QStringLiteral("1,1,1")).last();
        QVERIFY2(QTest::qWaitFor([&] { return payloadTimes(subscriber.messages()).contains(lastAway); }, WaitMs),
                 qPrintable(daemon.said()));
        // Stopped before the log is read again, so that the list it is compared with no longer
        // grows.
        QCOMPARE(daemon.stop(), 0);

        const QStringList logged = logTimes(logFile(QStringLiteral("east")), QStringLiteral("1,1,1"));
        // QoS 1 is at least once: a message the broker passed on but had not acknowledged when
        // it stopped is sent again after the reconnect. Only those may come twice.
        QStringList received;
        // Keeps the first arrival of each time, in order of arrival. A repeat is accepted when its
        // row is older than the outage and fails the test otherwise.
        for (const QString &time : payloadTimes(subscriber.messages())) {
            if (!received.contains(time))
                received.append(time);
            else
                QVERIFY2(logged.indexOf(time) < takenBefore, qPrintable(time + QStringLiteral(" came twice")));
        }
        // The subscriber's first live message need not be the first row of the log, so the
        // comparison starts where that message stands.
        const qsizetype first = logged.indexOf(received.first());
        QVERIFY(first >= 0);
        // What arrived is the log's own sequence from the first message on: nothing missing,
        // nothing out of order.
        // (The readings of the last moments may still be on their way to the subscriber.)
        QVERIFY(received.size() >= logged.indexOf(lastAway) - first + 1);
        // Compared as a slice: with first at 0 and 170 times received, rows 0 to 169 must be equal
        // in content and order.
        QCOMPARE(received, logged.mid(first, received.size()));
        QVERIFY(daemon.said().contains(QLatin1String("lost the broker")));
    }

    // payload = "module": one retained message a module's round, every channel read with
    // every sensor, absent ones null; no message a reading.
    void moduleBatchesOneMessageARound()
    {
        BrokerProcess broker;
        QVERIFY(broker.start());
        SimProcess sim({QStringLiteral("--pace"), QStringLiteral("--address"), QStringLiteral("1,5"),
                        QStringLiteral("--drift"), QStringLiteral("0"), QStringLiteral("--reading"),
                        QStringLiteral("1:1=25.25"), QStringLiteral("--reading"), QStringLiteral("1:4=absent"),
                        QStringLiteral("--reading"), QStringLiteral("2:3=-2.00")});
        // The whole branch of the line is followed, so that a message for a single sensor, which
        // must not come in this mode, would be seen.
        Subscriber subscriber(broker.port(), QStringLiteral("qt6400/east/#"), QStringLiteral("batch-sub"));
        QVERIFY(subscriber.waitSubscribed());
        Daemon daemon(writeConfig(QStringLiteral("module.toml"), broker, QStringLiteral("payload = \"module\""),
                                  line(QStringLiteral("east"), sim.devicePath(),
                                       module(1, QStringLiteral("1-2"), 4, 200) + module(5, QStringLiteral("2"), 2, 200))));
        QVERIFY2(QTest::qWaitFor([&] {
            return subscriber.on(QStringLiteral("qt6400/east/1/readings")).size() >= 3
                && !subscriber.on(QStringLiteral("qt6400/east/5/readings")).isEmpty();
        }, WaitMs), qPrintable(daemon.said()));
        QCOMPARE(daemon.stop(), 0);

        // A topic of a single sensor ends in two numeric levels, as in qt6400/east/1/1/4;
        // qt6400/east/1/readings does not match.
        QStringList sensorTopics;
        for (const MqttMessage &message : subscriber.messages()) {
            if (QRegularExpression(QStringLiteral("/\\d+/\\d+$")).match(message.topic).hasMatch())
                sensorTopics.append(message.topic);
        }
        QVERIFY2(sensorTopics.isEmpty(), qPrintable(sensorTopics.join(QLatin1Char(' '))));
        // Channel 2 is read last, so the time of its rows is the one a round is expected to carry.
        const QStringList logged = logTimes(logFile(QStringLiteral("east")), QStringLiteral("1,2,4"));
        QStringList times;
        for (const MqttMessage &message : subscriber.on(QStringLiteral("qt6400/east/1/readings"))) {
            const QJsonObject round = json(message.payload);
            QCOMPARE(round.value(QStringLiteral("address")).toInt(), 1);
            const QJsonArray sensors = round.value(QStringLiteral("sensors")).toArray();
            QStringList places;
            for (const QJsonValue &v : sensors) {
                const QJsonObject sensor = v.toObject();
                // Both keys must be there for an absent sensor too.
                QVERIFY(sensor.contains(QStringLiteral("value")) && sensor.contains(QStringLiteral("raw")));
                places.append(QStringLiteral("%1:%2").arg(sensor.value(QStringLiteral("channel")).toInt())
                                  .arg(sensor.value(QStringLiteral("sensor")).toInt()));
            }
            // Fixes the order as well as the number, and the indexes below rest on it: with four
            // sensors a channel, channel 2 sensor 3 is at 4 + 2 = 6.
            QCOMPARE(places, QStringList({"1:1", "1:2", "1:3", "1:4", "2:1", "2:2", "2:3", "2:4"}));
            QCOMPARE(sensors[0].toObject().value(QStringLiteral("value")).toDouble(), 25.25);
            QCOMPARE(sensors[0].toObject().value(QStringLiteral("raw")).toInt(), 2525);
            QVERIFY(sensors[3].toObject().value(QStringLiteral("value")).isNull());
            QCOMPARE(sensors[3].toObject().value(QStringLiteral("raw")).toInt(), 65535);
            QCOMPARE(sensors[6].toObject().value(QStringLiteral("value")).toDouble(), -2.0);
            times.append(round.value(QStringLiteral("time")).toString());
        }
        // The time of a round is its last reply's: the second channel's, as the log has it.
        for (const QString &time : std::as_const(times))
            QVERIFY2(logged.contains(time), qPrintable(time));
        // Module 5 is read on channel 2 alone with a count of 2, so its message has two entries
        // and no placeholder for channel 1.
        const QJsonArray other = json(subscriber.on(QStringLiteral("qt6400/east/5/readings")).last().payload)
                                     .value(QStringLiteral("sensors")).toArray();
        QCOMPARE(other.size(), 2);
        QCOMPARE(other[0].toObject().value(QStringLiteral("channel")).toInt(), 2);
        const QList<MqttMessage> retained = testsupport::retainedMessages(broker.port(), QStringLiteral("qt6400/east/1/readings"));
        QCOMPARE(retained.size(), 1);
        QVERIFY(retained.first().retained);
    }

    // A full buffer drops the oldest readings, counts them and says so.
    void fullBufferDropsTheOldest()
    {
        BrokerProcess broker;
        QVERIFY(broker.start());
        SimProcess sim({QStringLiteral("--pace"), QStringLiteral("--address"), QStringLiteral("1")});
        Subscriber subscriber(broker.port(), QStringLiteral("qt6400/#"), QStringLiteral("full-sub"));
        QVERIFY(subscriber.waitSubscribed());
        // Stopped before the daemon starts, so that no reading gets out and the buffer of 5 must
        // overflow.
        broker.stop();
        Daemon daemon(writeConfig(QStringLiteral("full.toml"), broker, QStringLiteral("queue = 5"),
                                  line(QStringLiteral("east"), sim.devicePath(), module(1, QStringLiteral("1"), 1, 50))));
        // The log shows how many readings were taken while none could be sent: with 20 rows and
        // room for 5, about 15 have been dropped.
        QVERIFY(QTest::qWaitFor([&] {
            return logTimes(logFile(QStringLiteral("east")), QStringLiteral("1,1,1")).size() >= 20;
        }, WaitMs));
        QVERIFY(broker.start());
        // The status goes ahead of the readings that waited: wait for those too.
        QVERIFY(QTest::qWaitFor([&] {
            return !subscriber.on(QStringLiteral("qt6400/cab/status")).isEmpty()
                && payloadTimes(subscriber.on(QStringLiteral("qt6400/east/1/1/1"))).size() >= 5;
        }, WaitMs));
        const QStringList logged = logTimes(logFile(QStringLiteral("east")), QStringLiteral("1,1,1"));
        const QStringList received = payloadTimes(subscriber.on(QStringLiteral("qt6400/east/1/1/1")));
        QVERIFY(!received.isEmpty());
        // The first readings are gone; what came is the newest, in order.
        QVERIFY(!received.contains(logged.first()));
        // With 20 rows and 5 kept the oldest survivor would be near index 15; 10 leaves room for
        // readings handled differently around the connection.
        QVERIFY(logged.indexOf(received.first()) >= 10);
        QCOMPARE(received, logged.mid(logged.indexOf(received.first()), received.size()));
        const QJsonObject status = json(subscriber.on(QStringLiteral("qt6400/cab/status")).last().payload);
        // The service's own count of the loss, held to the same lower limit as the gap seen in the
        // log.
        QVERIFY(status.value(QStringLiteral("dropped")).toInt() >= 10);
        QVERIFY(daemon.said().contains(QLatin1String("readings dropped, the oldest first")));
        QCOMPARE(daemon.stop(), 0);
    }

    // With persist_folder the readings kept for an absent broker outlive a kill -9.
    void keptReadingsOutliveAKill()
    {
        BrokerProcess broker;
        QVERIFY(broker.start());
        SimProcess sim({QStringLiteral("--pace"), QStringLiteral("--address"), QStringLiteral("1")});
        Subscriber subscriber(broker.port(), QStringLiteral("qt6400/east/1/1/1"), QStringLiteral("kill-sub"));
        QVERIFY(subscriber.waitSubscribed());
        // With the broker gone before the daemon starts, the readings of the first run can reach
        // it only by way of the persist folder.
        broker.stop();
        const QString config = writeConfig(
            QStringLiteral("persist.toml"), broker,
            QStringLiteral("persist_folder = \"%1\"").arg(dir_.filePath(QStringLiteral("persist"))),
            line(QStringLiteral("east"), sim.devicePath(), module(1, QStringLiteral("1"), 1, 100)));
        QStringList taken;
        {
            // The block ends the first daemon object before a second one is started on the same
            // folder and the same line.
            Daemon daemon(config);
            QVERIFY(QTest::qWaitFor([&] {
                return logTimes(logFile(QStringLiteral("east")), QStringLiteral("1,1,1")).size() >= 10;
            }, WaitMs));
            // SIGKILL cannot be caught, so nothing is flushed or closed on the way out; what
            // survives had been written before. The result is not compared with 0, as this is no
            // orderly exit.
            daemon.stop(SIGKILL);
            // Read after the kill and before the second run, which appends to the same day file.
            taken = logTimes(logFile(QStringLiteral("east")), QStringLiteral("1,1,1"));
        }
        QVERIFY(broker.start());
        // The same configuration and so the same persist folder, from which the second process has
        // to pick up what the first one left.
        Daemon again(config);
        // The kill may have come while the library was writing the last reading's file.
        const QStringList kept = taken.mid(0, taken.size() - 1);
        // The second run takes readings of its own as well, so the test looks for the old times
        // among those received and does not compare whole lists.
        QVERIFY2(QTest::qWaitFor([&] { return payloadTimes(subscriber.messages()).contains(kept.last()); }, WaitMs),
                 qPrintable(again.said() + QStringLiteral("\ntaken: ") + taken.join(QLatin1Char(' '))
                            + QStringLiteral("\nreceived: ") + payloadTimes(subscriber.messages()).join(QLatin1Char(' '))));
        const QStringList received = payloadTimes(subscriber.messages());
        for (const QString &time : kept)
            QVERIFY2(received.contains(time), qPrintable(time));
        QCOMPARE(again.stop(), 0);
    }

    // The journal's mark: after a kill -9 with the broker there all along, what it had
    // acknowledged more than a moment before is not sent again; what it had not, is.
    void acknowledgedReadingsAreNotSentAgain()
    {
        BrokerProcess broker;
        QVERIFY(broker.start());
        SimProcess sim({QStringLiteral("--pace"), QStringLiteral("--address"), QStringLiteral("1")});
        Subscriber subscriber(broker.port(), QStringLiteral("qt6400/east/1/1/1"), QStringLiteral("mark-sub"));
        QVERIFY(subscriber.waitSubscribed());
        const QString config = writeConfig(
            QStringLiteral("mark.toml"), broker,
            QStringLiteral("persist_folder = \"%1\"").arg(dir_.filePath(QStringLiteral("mark"))),
            line(QStringLiteral("east"), sim.devicePath(), module(1, QStringLiteral("1"), 1, 100)));
        QStringList before;
        {
            Daemon daemon(config);
            // At one reading every 100 ms, 30 messages are about three seconds, long enough for
            // the early ones to be acknowledged and marked.
            QVERIFY2(QTest::qWaitFor([&] { return payloadTimes(subscriber.messages()).size() >= 30; }, WaitMs),
                     qPrintable(daemon.said()));
            // A copy from before the kill; the list in the subscriber goes on growing with the
            // second run.
            before = payloadTimes(subscriber.messages());
            daemon.stop(SIGKILL);
        }
        // Taken between the two runs, so it holds the first one's rows alone.
        const QStringList taken = logTimes(logFile(QStringLiteral("east")), QStringLiteral("1,1,1"));
        Daemon again(config);
        // Ten messages more than the first run logged, so that the second run has had its chance
        // to send again before repeats are counted.
        QVERIFY2(QTest::qWaitFor([&] { return payloadTimes(subscriber.messages()).size() >= taken.size() + 10; }, WaitMs),
                 qPrintable(again.said()));
        QCOMPARE(again.stop(), 0);
        const QStringList received = payloadTimes(subscriber.messages());
        // Nothing the log holds is missing, and the first readings, long acknowledged, came once.
        for (const QString &time : taken.mid(0, taken.size() - 1))
            QVERIFY2(received.contains(time), qPrintable(time));
        // The first 10 of at least 30: some 20 readings, or two seconds, passed between them and
        // the kill. A count of 1 rules out both a loss and a repeat.
        for (const QString &time : before.mid(0, 10))
            QCOMPARE(received.count(time), 1);
    }

    // A module that stops answering goes offline within two of its intervals and is then
    // asked every tenth round only; the other module of its line keeps its rate.
    void silentModuleGoesOffline()
    {
        BrokerProcess broker;
        QVERIFY(broker.start());
        // The simulator is not used here, as one module has to fall silent in the middle of the
        // test while the other goes on.
        PlayedBus bus({1, 5});
        Subscriber subscriber(broker.port(), QStringLiteral("qt6400/#"));
        QVERIFY(subscriber.waitSubscribed());
        constexpr int IntervalMs = 500;
        // One retry is put in behind the timeout, so a round that gets no answer costs two
        // requests and 200 ms. The limit on asked(5) below is counted from this.
        Daemon daemon(writeConfig(QStringLiteral("silent.toml"), broker, QString(),
                                  line(QStringLiteral("east"), bus.device(),
                                       module(1, QStringLiteral("1"), 1, IntervalMs)
                                           + module(5, QStringLiteral("1"), 1, IntervalMs))
                                      .replace(QStringLiteral("timeout_ms = 100"),
                                               QStringLiteral("timeout_ms = 100\nretries = 1"))));
        // Module 5 must have answered once, so that the offline status below is a change and not
        // the state at the start.
        QVERIFY(QTest::qWaitFor([&] { return !subscriber.on(QStringLiteral("qt6400/east/5/1/1")).isEmpty(); }, WaitMs));

        bus.silence(5);
        QElapsedTimer silent;
        silent.start();
        // Needs a status message to exist, since without one the online flag would read as false
        // too.
        const auto offline = [&] {
            const auto statuses = subscriber.on(QStringLiteral("qt6400/east/5/status"));
            return !statuses.isEmpty() && !json(statuses.last().payload).value(QStringLiteral("online")).toBool();
        };
        QVERIFY(QTest::qWaitFor(offline, WaitMs));
        // Two intervals are 1000 ms, measured from the silence to the status seen by the
        // subscriber, so the way through the broker is included.
        QVERIFY2(silent.elapsed() <= 2 * IntervalMs, qPrintable(QString::number(silent.elapsed())));

        // Module 1 over 16 of its intervals: its rate within 10 %; module 5 asked every tenth.
        const int before = int(subscriber.on(QStringLiteral("qt6400/east/1/1/1")).size());
        // Taken once the module is offline, so the requests that led to that are left out.
        const int askedBefore = bus.asked(5);
        QElapsedTimer window;
        window.start();
        QTest::qWait(16 * IntervalMs);
        const double rounds = double(subscriber.on(QStringLiteral("qt6400/east/1/1/1")).size() - before);
        // Worked out from the time really elapsed, since qWait may overrun. For 8000 ms it is 16
        // rounds, and the margin is 1.6.
        const double expectedRounds = double(window.elapsed()) / IntervalMs;
        QVERIFY2(qAbs(rounds - expectedRounds) <= 0.1 * expectedRounds,
                 qPrintable(QStringLiteral("%1 rounds, %2 expected").arg(rounds).arg(expectedRounds)));
        // In 16 intervals a tenth round comes at most twice, and with one retry each of them asks
        // twice: 2 * 2 = 4.
        QVERIFY2(bus.asked(5) - askedBefore <= 4, qPrintable(QString::number(bus.asked(5) - askedBefore)));
        // An offline module must still be tried, or it could not come back.
        QVERIFY(bus.asked(5) - askedBefore >= 1);
        QCOMPARE(daemon.stop(), 0);
        QVERIFY(daemon.said().contains(QLatin1String("module 5 does not answer")));
    }

    // The line's device gone (the simulator ended) and back: the port is opened again and the
    // readings go on.
    void deviceGoneAndBack()
    {
        BrokerProcess broker;
        QVERIFY(broker.start());
        // A fixed path for the configuration: a new simulator may get another pseudo-terminal, but
        // it puts the same link in front of it.
        const QString link = dir_.filePath(QStringLiteral("ttyEAST"));
        auto sim = std::make_unique<SimProcess>(QStringList{QStringLiteral("--pace"), QStringLiteral("--address"),
                                                            QStringLiteral("1"), QStringLiteral("--link"), link});
        Subscriber subscriber(broker.port(), QStringLiteral("qt6400/east/#"));
        QVERIFY(subscriber.waitSubscribed());
        Daemon daemon(writeConfig(QStringLiteral("gone.toml"), broker, QString(),
                                  line(QStringLiteral("east"), link, module(1, QStringLiteral("1"), 1, 100))));
        QVERIFY(QTest::qWaitFor([&] { return !subscriber.on(QStringLiteral("qt6400/east/1/1/1")).isEmpty(); }, WaitMs));

        // Destroying the object ends the simulator, and the device behind the link goes with it.
        sim.reset();
        // Holds for either state only once a status has come, so the absence of messages does not
        // count as offline.
        const auto onlineIs = [&](bool online) {
            const auto statuses = subscriber.on(QStringLiteral("qt6400/east/1/status"));
            return !statuses.isEmpty() && json(statuses.last().payload).value(QStringLiteral("online")).toBool() == online;
        };
        QVERIFY2(QTest::qWaitFor([&] { return onlineIs(false); }, WaitMs), qPrintable(daemon.said()));
        // Counted after the module was seen offline, so the increase asked for below comes from
        // the reopened device.
        const int before = int(subscriber.on(QStringLiteral("qt6400/east/1/1/1")).size());
        sim = std::make_unique<SimProcess>(QStringList{QStringLiteral("--pace"), QStringLiteral("--address"),
                                                       QStringLiteral("1"), QStringLiteral("--link"), link});
        QVERIFY(QTest::qWaitFor([&] { return onlineIs(true); }, WaitMs));
        QVERIFY(QTest::qWaitFor([&] { return subscriber.on(QStringLiteral("qt6400/east/1/1/1")).size() > before + 3; }, WaitMs));
        QCOMPARE(daemon.stop(), 0);
        QVERIFY(daemon.said().contains(QLatin1String("lost")));
        QVERIFY(daemon.said().contains(QStringLiteral("%1 open").arg(link)));
    }

    // SIGHUP: the day file is opened afresh, so a log moved away is begun again in its place.
    void hangUpReopensTheLog()
    {
        BrokerProcess broker;
        QVERIFY(broker.start());
        SimProcess sim({QStringLiteral("--pace"), QStringLiteral("--address"), QStringLiteral("1")});
        Daemon daemon(writeConfig(QStringLiteral("hup.toml"), broker, QString(),
                                  line(QStringLiteral("east"), sim.devicePath(), module(1, QStringLiteral("1"), 1, 100))));
        // The path is kept in a variable, as the same file is moved away and then expected again.
        const QString file = logFile(QStringLiteral("east"));
        QVERIFY(QTest::qWaitFor([&] { return logRows(file).size() >= 16; }, WaitMs));
        const QString moved = file + QStringLiteral(".1");
        // An open file stays open through a rename, so the daemon goes on writing to the moved
        // file until it is told to reopen.
        QVERIFY(QFile::rename(file, moved));
        // Rows may still be added between this count and the handling of the signal; the limit
        // below allows for them.
        const qsizetype movedRows = logRows(moved).size();
        daemon.signal(SIGHUP);
        // logRows gives nothing while the file is missing, so this waits for the new file and for
        // 16 rounds written to it.
        QVERIFY2(QTest::qWaitFor([&] { return logRows(file).size() >= 16; }, WaitMs), qPrintable(daemon.said()));
        QFile fresh(file);
        QVERIFY(fresh.open(QIODevice::ReadOnly));
        // The new file begins like any day file, with the UTF-8 byte order mark and the header.
        QVERIFY(fresh.readLine().startsWith("\xEF\xBB\xBFtime,address,channel,sensor,raw,value"));
        // The moved file took no more rows once the log was reopened.
        QTest::qWait(300);
        // At least 16 rounds went to the new file and about 3 more came in the last 300 ms, so a
        // service still writing to the moved file as well would go past the 16 allowed.
        QVERIFY(logRows(moved).size() <= movedRows + 16);
        QCOMPARE(daemon.stop(), 0);
        QVERIFY(daemon.said().contains(QLatin1String("reopened")));
    }

    // A bad configuration: one message with file, line and key, exit 64, nothing published.
    void badConfigurationStartsNothing_data()
    {
        // The values of a row are streamed in the order of these columns. "says" starts with a
        // colon because it is appended to the path of the configuration file.
        QTest::addColumn<QString>("lines");
        QTest::addColumn<QString>("says");
        QTest::addColumn<QString>("mqtt");
        QTest::newRow("two modules one address")
            << line(QStringLiteral("east"), QStringLiteral("/dev/null"), module(1, "1", 1, 100) + module(1, "2", 1, 100))
            << ":18: line.module.address: address 1 is on line east twice" << QString();
        // The second [[line]] begins on 17, so its port is on 19. The text stops after the key, as
        // the message is compared by its beginning.
        QTest::newRow("two lines one port")
            << line(QStringLiteral("east"), QStringLiteral("/dev/null"), module(1, "1", 1, 100))
                   + line(QStringLiteral("west"), QStringLiteral("/dev/null"), module(2, "1", 1, 100))
            << ":19: line.port:" << QString();
        // writeConfig sets the client id to cab, and qt6400/cab/status is the service's own topic,
        // so a line of that name would share its branch.
        QTest::newRow("line named like the client")
            << line(QStringLiteral("cab"), QStringLiteral("/dev/null"), module(1, "1", 1, 100))
            << ":9: line.name: cab is the client id" << QString();
        // The key follows the module's four and so belongs to that table, which is why it is
        // reported as line.module.colour.
        QTest::newRow("unknown key")
            << line(QStringLiteral("east"), QStringLiteral("/dev/null"), module(1, "1", 1, 100) + "colour = 3\n")
            << ":17: line.module.colour: unknown key" << QString();
        // The doubled backslash leaves the escape for the TOML parser to turn into the character.
        // Levels count from 1, so "a" and what follows is level 2.
        QTest::newRow("NUL in the topic")
            << line(QStringLiteral("east"), QStringLiteral("/dev/null"), module(1, "1", 1, 100))
            << ":5: mqtt.topic: level 2 holds the control character U+0000" << "topic = \"plant/a\\u0000b\"";
        QTest::newRow("wildcard in the topic")
            << line(QStringLiteral("east"), QStringLiteral("/dev/null"), module(1, "1", 1, 100))
            << ":5: mqtt.topic: level 1 holds #, an MQTT wildcard" << "topic = \"plant#\"";
        // The table comes after the line's text, so its header is on 17 and listen on 18. A host
        // name is refused; the address has to be numeric.
        QTest::newRow("endpoint on a name")
            << line(QStringLiteral("east"), QStringLiteral("/dev/null"), module(1, "1", 1, 100))
                   + "[prometheus]\nlisten = \"localhost:9640\"\n"
            << ":18: prometheus.listen: must be ADDRESS:PORT" << QString();
    }

    void badConfigurationStartsNothing()
    {
        QFETCH(QString, lines);
        QFETCH(QString, says);
        QFETCH(QString, mqtt);
        BrokerProcess broker;
        QVERIFY(broker.start());
        Subscriber subscriber(broker.port(), QStringLiteral("#"));
        QVERIFY(subscriber.waitSubscribed());
        const QString config = writeConfig(QStringLiteral("bad.toml"), broker, mqtt, lines);
        // Run once as a service and once with --check: both must refuse the file with the same
        // message and code.
        for (const QStringList &args : {QStringList{QStringLiteral("--config"), config},
                                        QStringList{QStringLiteral("--check"), QStringLiteral("--config"), config}}) {
            QProcess process;
            process.start(daemonPath(), args);
            // False if the process is still running after five seconds, as a daemon that accepted
            // the file would be.
            QVERIFY(process.waitForFinished(5000));
            QCOMPARE(process.exitCode(), 64);
            const QStringList said = QString::fromUtf8(process.readAllStandardError()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            // One line exactly, so a fault must not draw further messages after it.
            QCOMPARE(said.size(), 1);
            QVERIFY2(said.first().startsWith(QStringLiteral("qt6400d: ") + config + says), qPrintable(said.first()));
        }
        // A good file would have been connected and published by now.
        Subscriber late(broker.port(), QStringLiteral("#"));
        QVERIFY(late.waitSubscribed());
        // Retained or live, on any topic: the first subscription was there before either run.
        QVERIFY(subscriber.messages().isEmpty());
        // Holds only because cleanup has removed the folder left by earlier tests.
        QVERIFY(!QFileInfo::exists(dir_.filePath(QStringLiteral("log"))));
    }
};

// A core application without a GUI is enough: the tests need the event loop for timers, sockets
// and notifiers but no display.
QTEST_GUILESS_MAIN(TestQt6400d)
#include "tst_qt6400d.moc"
