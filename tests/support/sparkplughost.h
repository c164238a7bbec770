// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// An independent Sparkplug B host as a child process: tests/service/sparkplughost/host.js on
// Node.js, Eclipse Tahu's codec (sparkplug-payload) and MQTT.js, which scripts/install-deps.sh
// installs with npm from the committed package-lock.json. Every message of the group comes
// decoded by Tahu's codec, not ours.

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>

namespace testsupport {

struct SparkplugMessage {
    QString topic;
    bool retained = false;
    QJsonObject payload;   // Tahu's decoding: timestamp, seq, metrics [{name, alias, type, value, ...}]
    QString type() const;  // NBIRTH, DDATA, ...: the topic's third level
    QString device() const; // its fifth level, empty for the node's own messages
    // The metric of that name, or {} when there is none.
    QJsonObject metric(const QString &name) const;
};

class SparkplugHost {
public:
    // hostId: also the primary host, whose STATE it publishes on command; empty: none.
    SparkplugHost(int brokerPort, const QString &group, const QString &hostId = {});
    ~SparkplugHost();

    bool isRunning() const { return process_.state() == QProcess::Running; }
    bool waitSubscribed(int timeoutMs = 10000);
    const QList<SparkplugMessage> &messages();
    QList<SparkplugMessage> ofType(const QString &type);
    // A line of host.js's commands: "rebirth NODE", "online", "offline".
    void command(const QByteArray &line);
    QString errors();

    // The script, from SPARKPLUG_HOST (set by the tests' CMakeLists.txt).
    static QString script();

private:
    void take();

    QProcess process_;
    QByteArray pending_;
    QList<SparkplugMessage> messages_;
    bool subscribed_ = false;
};

} // namespace testsupport
