// SPDX-License-Identifier: GPL-3.0-or-later
#include "plant.h"

#include "trend/logreader.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTest>

namespace testsupport {

namespace {

// Builds a message path out of child processes and judges what came through it. Simulated lines
// feed the pollers, each poller publishes to its own broker, and those brokers bridge to the
// central one, directly or through a socat relay, where the consumers' mosquitto_sub processes
// print what they get. Plant::start() brings up the receiving end first and proves it with probes
// before any poller runs. Consumer::take() and Plant::logged() key readings by the same sensor
// path and time in ms, which is what lets tally() compare deliveries with the logs; settle() waits
// for deliveries to end before it calls tally().
QString pollerName(int poller)
{
    // Poller 0 is "a", poller 1 is "b". The letter is part of the topic, the log folder and the
    // bridge's client id, so both sides of the comparison start their keys with it.
    return QString(QChar(QLatin1Char('a').unicode() + poller));
}

// The time of a reading's message, {"time":"...","raw":...}, in ms; false for other messages.
bool readingTime(const QByteArray &payload, qint64 &ms)
{
    static const QByteArray member = "\"time\":\"";
    const qsizetype at = payload.indexOf(member);
    if (at < 0 || !payload.contains("\"raw\":"))
        return false;
    const qsizetype begin = at + member.size();
    const qsizetype end = payload.indexOf('"', begin);
    // A missing closing quote gives end = -1 and an empty time gives end == begin; both are
    // refused before the parser sees the range.
    return end > begin && acquisition::parseLogTime(payload.constData() + begin, payload.constData() + end, ms);
}

// Blocks until mosquitto_pub exits. The payload has neither a time nor a raw member, so a probe
// raises a consumer's message count but not its readings. The exit code is not looked at:
// probeConsumers() judges by what arrives and publishes again.
void publishOnce(int port, const QString &topic)
{
    QProcess::execute(QStringLiteral("mosquitto_pub"), {QStringLiteral("-h"), QStringLiteral("127.0.0.1"),
                                                        QStringLiteral("-p"), QString::number(port),
                                                        QStringLiteral("-q"), QStringLiteral("1"),
                                                        QStringLiteral("-t"), topic, QStringLiteral("-m"),
                                                        QStringLiteral("probe")});
}

} // namespace

Consumer::Consumer(int port, const QString &clientId)
{
    // Line-buffered, so each message comes as it is printed.
    process_.start(QStringLiteral("stdbuf"),
                   {QStringLiteral("-oL"), QStringLiteral("mosquitto_sub"), QStringLiteral("-h"),
                    QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(port), QStringLiteral("-c"),
                    QStringLiteral("-i"), clientId, QStringLiteral("-q"), QStringLiteral("1"), QStringLiteral("-t"),
                    QStringLiteral("$share/historian/qt6400/#"), QStringLiteral("-F"), QStringLiteral("%t %p")});
    process_.waitForStarted(3000);
    // Taking the output as it is signalled keeps lagMs_ close to the moment of arrival; the
    // accessors call take() as well, for what is buffered when they are asked.
    QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] { take(); });
}

Consumer::~Consumer()
{
    stop();
}

// Parses the whole lines received so far; a line cut off in the middle stays in pending_ until its
// newline comes.
void Consumer::take()
{
    pending_ += process_.readAllStandardOutput();
    static const QByteArray prefix = "qt6400/";
    qsizetype start = 0;
    qsizetype end = 0;
    while ((end = pending_.indexOf('\n', start)) >= 0) {
        const QByteArrayView line(pending_.constData() + start, end - start);
        start = end + 1;
        // Counted before the checks below, so probes are included.
        ++messages_;
        const qsizetype space = line.indexOf(' ');
        qint64 ms = 0;
        if (space < 0 || !line.startsWith(prefix) || !readingTime(line.sliced(space + 1).toByteArray(), ms))
            continue;
        ++readings_;
        lagMs_ = QDateTime::currentMSecsSinceEpoch() - ms;
        // For "qt6400/a/line1/1/2/S {...}" the prefix is 7 long and the space is at 20, so the 13
        // characters between them, "a/line1/1/2/S", are the key. logged() must build the same
        // form.
        arrivals_[line.sliced(prefix.size(), space - prefix.size()).toByteArray()].push_back(ms);
    }
    // Removed only after the loop, since each line is a view into pending_.
    pending_.remove(0, start);
}

qint64 Consumer::messages()
{
    take();
    return messages_;
}

qint64 Consumer::readings()
{
    take();
    return readings_;
}

qint64 Consumer::lagMs()
{
    take();
    return lagMs_;
}

// The reference is to the live map, which a later take() extends.
const QHash<QByteArray, std::vector<qint64>> &Consumer::arrivals()
{
    take();
    return arrivals_;
}

void Consumer::stop()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    // Taken before and after the exit, so messages printed while the program shuts down count too.
    take();
    process_.terminate();
    if (!process_.waitForFinished(3000))
        process_.kill();
    process_.waitForFinished(1000);
    take();
}

Plant::Plant(const PlantOptions &options) : options_(options)
{
}

Plant::~Plant()
{
    // Pollers first, so nothing is left publishing to a broker that is gone.
    daemons_.clear();
    consumers_.clear();
    // The other members then go in reverse order of declaration: simulators, pollers' brokers,
    // central broker, and at last the folder that holds the configurations and logs.
    gate_.terminate();
    gate_.waitForFinished(3000);
}

// Whatever was started before a failure stays up until the destructor; why is written only when
// the result is false.
bool Plant::start(QString *why)
{
    central_ = std::make_unique<BrokerProcess>();
    if (!central_->start()) {
        *why = QStringLiteral("the central mosquitto does not start: ") + central_->log();
        return false;
    }
    // Ungated, the bridges are given the central broker's own port and no relay runs.
    gatePort_ = options_.gated ? freeLoopbackPort() : central_->port();
    if (options_.gated && !openGate()) {
        *why = QStringLiteral("socat does not relay to the central mosquitto");
        return false;
    }
    QList<int> localPorts;
    for (int p = 0; p < options_.pollers; ++p) {
        BrokerOptions local;
        // A session of its own on the central broker, kept across its restart: what the poller
        // publishes meanwhile waits in the poller's broker.
        local.extra = QStringLiteral("connection central-%1\naddress 127.0.0.1:%2\ntopic qt6400/# out 1\n"
                                     "cleansession false\nclientid bridge-%1\nrestart_timeout 1 5\n"
                                     "notifications false\n").arg(pollerName(p)).arg(gatePort_);
        locals_.push_back(std::make_unique<BrokerProcess>(local));
        if (!locals_.back()->start()) {
            *why = QStringLiteral("poller %1's mosquitto does not start: %2").arg(pollerName(p), locals_.back()->log());
            return false;
        }
        localPorts << locals_.back()->port();
    }
    // Consumers connect to the central broker itself, not to the relay, so they can subscribe
    // while the relay is closed.
    for (int c = 0; c < options_.consumers; ++c)
        consumers_.push_back(std::make_unique<Consumer>(central_->port(), QStringLiteral("historian-%1").arg(c + 1)));
    // Every bridge up and every consumer subscribed: probes from each poller's broker reach
    // every consumer.
    for (int port : localPorts) {
        // One port at a time: with all of them together, a single working bridge could satisfy
        // every consumer and hide one that is down.
        if (!probeConsumers({port}, QStringLiteral("qt6400/probe"), 20000)) {
            *why = QStringLiteral("the probes do not reach every consumer: ") + central_->log();
            return false;
        }
    }
    for (int p = 0; p < options_.pollers; ++p) {
        QStringList devices;
        QStringList addresses;
        // The same addresses, 1 to modulesPerLine, that pollerConfig() gives the poller to ask.
        for (int m = 1; m <= options_.modulesPerLine; ++m)
            addresses << QString::number(m);
        for (int l = 0; l < options_.linesPerPoller; ++l) {
            sims_.push_back(std::make_unique<SimProcess>(
                QStringList{QStringLiteral("--pace"), QStringLiteral("--address"), addresses.join(QLatin1Char(','))}));
            if (sims_.back()->devicePath().isEmpty()) {
                *why = QStringLiteral("qt6400-sim does not start");
                return false;
            }
            devices << sims_.back()->devicePath();
        }
        const QString path = dir_.filePath(pollerName(p) + QStringLiteral(".toml"));
        QFile config(path);
        if (!config.open(QIODevice::WriteOnly) || config.write(pollerConfig(p, devices).toUtf8()) < 0) {
            *why = QStringLiteral("cannot write ") + path;
            return false;
        }
        // Flushes the configuration before the daemon reads it.
        config.close();
        daemons_.push_back(std::make_unique<DaemonProcess>(path));
        if (!daemons_.back()->isRunning()) {
            *why = QStringLiteral("qt6400d does not start");
            return false;
        }
    }
    return true;
}

// Needs gate_ not to be running, which stopCentral() sees to before a restart. The fork option
// gives each bridge a relay process of its own, so one bridge does not hold up the others.
bool Plant::openGate()
{
    gate_.start(QStringLiteral("socat"),
                {QStringLiteral("TCP-LISTEN:%1,bind=127.0.0.1,fork,reuseaddr").arg(gatePort_),
                 QStringLiteral("TCP:127.0.0.1:%1").arg(central_->port())});
    if (!gate_.waitForStarted(3000))
        return false;
    // Listening once a connection is taken: one made and closed at once.
    return QTest::qWaitFor([this] {
        // Reading /dev/null ends at once, so this socat exits with 0 soon after its connection is
        // made and with an error if it is refused.
        QProcess probe;
        probe.start(QStringLiteral("socat"), {QStringLiteral("-u"), QStringLiteral("OPEN:/dev/null"),
                                              QStringLiteral("TCP:127.0.0.1:%1").arg(gatePort_)});
        return probe.waitForFinished(2000) && probe.exitCode() == 0;
    }, 5000);
}

// Publishes to each port until every consumer has had a message more than before.
bool Plant::probeConsumers(const QList<int> &ports, const QString &topic, int timeoutMs)
{
    std::vector<qint64> before;
    for (auto &c : consumers_)
        before.push_back(c->messages());
    // A shared subscription hands each message to just one consumer, so one probe cannot reach
    // them all; publishing goes on round after round until each count has risen above its own
    // starting value.
    return QTest::qWaitFor([&] {
        for (int port : ports)
            publishOnce(port, topic);
        // Runs the event loop, which is what lets the consumers' output be read.
        QTest::qWait(300);
        for (size_t c = 0; c < consumers_.size(); ++c) {
            if (consumers_[c]->messages() <= before[c])
                return false;
        }
        return true;
    }, timeoutMs);
}

void Plant::stopCentral()
{
    // The relay goes first and stays closed until startCentral() opens it, so the bridges cannot
    // reach the restarted broker too early. Ungated there is nothing to close.
    if (gate_.state() != QProcess::NotRunning) {
        gate_.terminate();
        gate_.waitForFinished(3000);
    }
    central_->stop();
}

bool Plant::startCentral(QString *why)
{
    if (!central_->start()) {
        *why = QStringLiteral("the central mosquitto does not start again: ") + central_->log();
        return false;
    }
    if (!options_.gated)
        return true;
    // Published straight to the central broker, because the relay is still closed and no poller's
    // broker could pass a probe on.
    if (!probeConsumers({central_->port()}, QStringLiteral("qt6400/probe"), 20000)) {
        *why = QStringLiteral("the consumers do not subscribe again");
        return false;
    }
    if (!openGate()) {
        *why = QStringLiteral("socat does not relay to the central mosquitto");
        return false;
    }
    return true;
}

// The log folder named here, such as "a-log", is where logged() looks for this poller's readings,
// so the two must change together. The poller's own broker must have been started already, as its
// url goes into the text.
QString Plant::pollerConfig(int poller, const QStringList &devices)
{
    const QString name = pollerName(poller);
    QString text = QStringLiteral("[mqtt]\nurl = \"%1\"\nclient_id = \"poller-%2\"\ntopic = \"qt6400/%2\"\n"
                                  "qos = %3\nreconnect_s = 1\n[log]\nfolder = \"%4\"\n")
                       .arg(locals_[size_t(poller)]->url(), name).arg(options_.qos)
                       .arg(dir_.filePath(name + QStringLiteral("-log")));
    for (int l = 0; l < devices.size(); ++l) {
        QString modules;
        for (int m = 1; m <= options_.modulesPerLine; ++m)
            modules += moduleToml(m, options_.channels, 16, options_.intervalMs);
        // Lines are numbered from 1: the first device becomes "line1", and logged() expects that
        // name as a folder within the poller's log folder.
        text += lineToml(QStringLiteral("line%1").arg(l + 1), devices[l], modules) + QLatin1Char('\n');
    }
    return text;
}

qint64 Plant::readings()
{
    qint64 total = 0;
    for (auto &c : consumers_)
        total += c->readings();
    return total;
}

void Plant::stopLines()
{
    for (auto &sim : sims_)
        sim->stop();
}

// Reads all the log files anew on each call and returns the times per sensor.
QHash<QByteArray, std::vector<qint64>> Plant::logged()
{
    QHash<QByteArray, std::vector<qint64>> rows;
    for (int p = 0; p < options_.pollers; ++p) {
        const QString folder = dir_.filePath(pollerName(p) + QStringLiteral("-log"));
        QDirIterator files(folder, {QStringLiteral("readings-*.csv")}, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            // The folder that holds the file names the line.
            const QByteArray line = QFileInfo(path).dir().dirName().toUtf8();
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QByteArray prefix = pollerName(p).toUtf8() + '/' + line + '/';
            for (QByteArray row : file.readAll().split('\n')) {
                row = row.trimmed();
                const QList<QByteArray> fields = row.split(',');
                qint64 ms = 0;
                // Passes over what is no reading, such as the empty piece after the last newline.
                if (fields.size() < 6
                    || !acquisition::parseLogTime(fields[0].constData(), fields[0].constData() + fields[0].size(), ms))
                    continue;
                // In a-log/line1, a row whose second to fourth fields are 1, 2 and S is filed
                // under "a/line1/1/2/S", the key that Consumer::take() makes from the topic.
                rows[prefix + fields[1] + '/' + fields[2] + '/' + fields[3]].push_back(ms);
            }
        }
    }
    return rows;
}

qint64 Plant::loggedReadings()
{
    qint64 total = 0;
    for (const auto &times : logged())
        total += qint64(times.size());
    return total;
}

PlantTally Plant::settle(int quietMs)
{
    // Counted once, before the wait, so readings logged later do not raise the goal; call
    // stopLines() first.
    const qint64 logged = loggedReadings();
    // No total is -1, so the first round always counts as a change and restarts the quiet time.
    qint64 last = -1;
    QElapsedTimer quiet;
    quiet.start();
    while (quiet.elapsed() < quietMs) {
        QTest::qWait(500);
        const qint64 now = readings();
        if (now != last) {
            last = now;
            // With quietMs 5000 and 100 readings logged, a total that stays at 100 ends the wait
            // after about 1 s, while one stuck at 98 waits the full 5 s. The extra second lets
            // late resends in.
            quiet.restart();
        } else if (now >= logged && quiet.elapsed() >= 1000) {
            break;
        }
    }
    return tally();
}

// Compares two snapshots, so a reading that is logged but still on its way counts as lost.
PlantTally Plant::tally()
{
    PlantTally t;
    const QHash<QByteArray, std::vector<qint64>> expected = logged();
    // Shared by all consumers: a reading that one consumer had and another gets again is a
    // duplicate.
    QHash<QByteArray, QSet<qint64>> seen;
    // Keeps the first fault only, in the order of the passes below: order, then loss, then
    // unknown. Duplicates are counted without being reported here.
    const auto fault = [&t](const QString &what) {
        if (t.firstFault.isEmpty())
            t.firstFault = what;
    };
    for (auto &consumer : consumers_) {
        t.perConsumer.push_back(consumer->readings());
        const auto &arrivals = consumer->arrivals();
        for (auto it = arrivals.cbegin(); it != arrivals.cend(); ++it) {
            QSet<qint64> &once = seen[it.key()];
            // Starts afresh for each sensor at each consumer, as readings split between consumers
            // have no common order of arrival.
            qint64 newest = -1;
            // A resend is a duplicate wherever it lands; the order is that of first arrivals.
            for (qint64 ms : it.value()) {
                // Arrivals of 100, 300, 200, 100 give one out of order (200 after 300) and one
                // duplicate (the second 100), which is not held against the order.
                if (once.contains(ms)) {
                    ++t.duplicates;
                    continue;
                }
                once.insert(ms);
                if (ms < newest) {
                    ++t.outOfOrder;
                    fault(QStringLiteral("%1: a reading of %2 ms after one of %3 ms").arg(QString::fromUtf8(it.key())).arg(ms).arg(newest));
                }
                // The maximum stays at 300 after a late 200, so a 250 that follows is also out of
                // order.
                newest = std::max(newest, ms);
            }
        }
    }
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        t.logged += qint64(it.value().size());
        // A sensor that no consumer heard of gives an empty set, so all its readings count as
        // lost.
        const QSet<qint64> got = seen.value(it.key());
        for (qint64 ms : it.value()) {
            if (!got.contains(ms)) {
                ++t.lost;
                fault(QStringLiteral("%1: the reading of %2 ms never came").arg(QString::fromUtf8(it.key())).arg(ms));
            }
        }
    }
    // The other direction: what was delivered is looked up in the logs, and a sensor without a log
    // has all its readings counted as unknown.
    for (auto it = seen.cbegin(); it != seen.cend(); ++it) {
        t.delivered += it.value().size();
        const std::vector<qint64> want = expected.value(it.key());
        const QSet<qint64> known(want.begin(), want.end());
        for (qint64 ms : it.value()) {
            if (!known.contains(ms)) {
                ++t.unknown;
                fault(QStringLiteral("%1: a reading of %2 ms that no log holds").arg(QString::fromUtf8(it.key())).arg(ms));
            }
        }
    }
    return t;
}

} // namespace testsupport
