// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A plant's broker cluster on loopback: pollers (qt6400d on paced qt6400-sim lines), each
// publishing to a mosquitto of its own that bridges qt6400/# to a central mosquitto, where
// consumers share the readings with one shared subscription. What the consumers got is judged
// against the pollers' readings logs: each logged reading once, in order per sensor.

#include "brokerprocess.h"
#include "daemonprocess.h"
#include "simprocess.h"

#include <QByteArray>
#include <QHash>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace testsupport {

struct PlantOptions {
    int pollers = 2;
    int linesPerPoller = 2;
    int modulesPerLine = 1;
    QString channels = QStringLiteral("1-4");
    int intervalMs = 250;
    int consumers = 2;
    int qos = 1;
    // The bridges reach the central broker through a relay that opens only once the consumers
    // are subscribed again after a restart: Mosquitto keeps a session's plain subscriptions
    // across a restart but not its shared ones, so what a bridge brings before the consumers
    // have subscribed anew goes to no one.
    bool gated = true;
};

// mosquitto_sub in a session of its own (clean session off) on the shared subscription
// $share/historian/qt6400/#, each reading's time kept per sensor in the order it came.
class Consumer {
public:
    Consumer(int port, const QString &clientId);
    ~Consumer();
    Consumer(const Consumer &) = delete;
    Consumer &operator=(const Consumer &) = delete;

    bool isRunning() const { return process_.state() == QProcess::Running; }
    // Messages so far (readings and others, duplicates included).
    qint64 messages();
    qint64 readings();
    // The age of the newest reading that came, when it came: how far the consumer is behind.
    qint64 lagMs();
    // Per sensor ("<poller>/<line>/<address>/<channel>/<sensor>"), times in ms as they came.
    const QHash<QByteArray, std::vector<qint64>> &arrivals();
    void stop();

private:
    void take();

    QProcess process_;
    QByteArray pending_;
    QHash<QByteArray, std::vector<qint64>> arrivals_;
    qint64 messages_ = 0;
    qint64 readings_ = 0;
    qint64 lagMs_ = 0;
};

struct PlantTally {
    qint64 logged = 0;      // readings in the pollers' logs
    qint64 delivered = 0;   // distinct readings at the consumers
    qint64 lost = 0;        // logged, never delivered
    qint64 duplicates = 0;  // deliveries of a reading after its first (QoS 1 resends)
    qint64 outOfOrder = 0;  // a reading older than one its consumer had before
    qint64 unknown = 0;     // delivered, yet in no log
    std::vector<qint64> perConsumer;  // readings each consumer got, duplicates included
    QString firstFault;     // the first loss, unknown or out-of-order reading, for the message
};

class Plant {
public:
    explicit Plant(const PlantOptions &options = {});
    ~Plant();

    // Central broker, the pollers' brokers bridged to it, the consumers subscribed (a probe
    // message seen), then the lines and pollers. False with why.
    bool start(QString *why);
    BrokerProcess &central() { return *central_; }
    // The relay closed, then the central broker stopped with SIGTERM (its sessions saved).
    void stopCentral();
    // The central broker started, the consumers subscribed again (probes seen), then the
    // relay opened. False with why.
    bool startCentral(QString *why);
    BrokerProcess &local(int poller) { return *locals_[size_t(poller)]; }
    DaemonProcess &poller(int index) { return *daemons_[size_t(index)]; }
    int pollers() const { return int(daemons_.size()); }
    // The readings in the pollers' logs so far.
    qint64 loggedReadings();
    Consumer &consumer(int index) { return *consumers_[size_t(index)]; }
    int consumers() const { return int(consumers_.size()); }
    // Readings at all consumers so far, duplicates included.
    qint64 readings();
    // Every simulator stopped: the pollers take no more readings and send what they hold (a
    // poller stopped instead says what it could not send, and that is gone without a
    // persist_folder).
    void stopLines();
    // Waits until the consumers have every logged reading, or nothing more came for quietMs.
    PlantTally settle(int quietMs);
    PlantTally tally();

private:
    QString pollerConfig(int poller, const QStringList &devices);
    bool openGate();
    bool probeConsumers(const QList<int> &ports, const QString &topic, int timeoutMs);
    QHash<QByteArray, std::vector<qint64>> logged();

    PlantOptions options_;
    QTemporaryDir dir_;
    std::unique_ptr<BrokerProcess> central_;
    QProcess gate_;
    int gatePort_ = 0;
    std::vector<std::unique_ptr<BrokerProcess>> locals_;
    std::vector<std::unique_ptr<Consumer>> consumers_;
    std::vector<std::unique_ptr<SimProcess>> sims_;
    std::vector<std::unique_ptr<DaemonProcess>> daemons_;
};

} // namespace testsupport
