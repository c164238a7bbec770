// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Debian's MQTT broker (mosquitto) as a child process on a free loopback port, with a
// configuration of its own in a temporary folder, and mosquitto_sub as an independent
// subscriber of it.

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace testsupport {

// A loopback TCP port nothing listens on just now.
int freeLoopbackPort();

struct BrokerOptions {
    // Sessions and retained messages kept in the broker's folder across a stop and start.
    bool persistence = true;
    // user:password lines for mosquitto_passwd; none: anonymous clients are let in.
    QStringList users;
    // PEM files of a TLS listener (cafile is what it asks of clients: nothing here).
    QString certFile;
    QString keyFile;
    // Lines added at the end of the configuration, e.g. a bridge ("connection ...") to another.
    QString extra;
};

class BrokerProcess {
public:
    // By default the broker keeps its sessions in its folder across a stop and start, so a
    // subscriber with a session of its own (mosquitto_sub -c) misses nothing while it is away.
    explicit BrokerProcess(const BrokerOptions &options = {});
    ~BrokerProcess();

    bool start(int timeoutMs = 5000);
    // SIGTERM, so the broker saves its sessions, then wait for the exit; SIGKILL ends it
    // with what it had in flight.
    void stop(int signal = 15);
    bool isRunning() const { return process_.state() == QProcess::Running; }
    int port() const { return port_; }
    QString url() const
    {
        return QStringLiteral("%1://127.0.0.1:%2").arg(tls_ ? QStringLiteral("mqtts") : QStringLiteral("mqtt")).arg(port_);
    }
    QString log();

private:
    QTemporaryDir dir_;
    QProcess process_;
    int port_ = 0;
    bool tls_ = false;
};

struct MqttMessage {
    bool retained = false;
    QString topic;
    QByteArray payload;
};

// mosquitto_sub -v on the broker, each message on a line of its own.
class Subscriber {
public:
    // clientId: a session kept by the broker (clean session off) under that id; empty: none.
    Subscriber(int port, const QString &topic, const QString &clientId = {}, const QStringList &extra = {});
    ~Subscriber();

    bool isRunning() const { return process_.state() == QProcess::Running; }
    // Waits until the broker has taken the subscription.
    bool waitSubscribed(int timeoutMs = 5000);
    // Every message so far, oldest first.
    const QList<MqttMessage> &messages();
    QList<MqttMessage> on(const QString &topic);
    void stop();

private:
    void take();

    QProcess process_;
    QByteArray pending_;
    QList<MqttMessage> messages_;
    bool subscribed_ = false;
};

// Every retained message below topic, as a new subscriber gets them.
QList<MqttMessage> retainedMessages(int port, const QString &topic, int timeoutMs = 3000);

} // namespace testsupport
