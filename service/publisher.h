// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The service's MQTT client, on Eclipse Paho's asynchronous C client. The library keeps what
// is published while the broker is away in its own bounded buffer (the oldest dropped first
// when it is full), optionally in files that outlive a restart, and sends it in order once it
// is connected again. Its callbacks run on the library's threads: they only post to the event
// loop, where everything else happens.

#include "config.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>

namespace service {

class Publisher : public QObject {
    Q_OBJECT
public:
    explicit Publisher(const MqttConfig &config, QObject *parent = nullptr);
    ~Publisher() override;

    // The client and its first connection attempt; false, with why, when the library refuses.
    bool start(const QByteArray &willTopic, const QByteArray &willPayload, QString *why);
    // Hands one message to the library; it goes out now or when the broker is back.
    void publish(const QByteArray &topic, const QByteArray &payload, int qos, bool retained);
    // Publishes the last message (while connected), then disconnects once what is in flight
    // has gone; stopped() follows.
    void stop(const QByteArray &topic, const QByteArray &payload);

    bool isConnected() const { return connected_; }
    // Messages handed over while the broker was away beyond what the buffer holds: the oldest
    // of them were dropped to make room.
    qint64 dropped() const { return dropped_; }
    qint64 published() const { return published_; }

signals:
    void connectedChanged(bool connected);
    void stopped();

private:
    void connectNow();
    void setConnected(bool connected, const QString &cause);
    void reportDrops();

    MqttConfig config_;
    void *client_ = nullptr;     // MQTTAsync
    QByteArray uri_, clientId_, username_, password_, caFile_, willTopic_, willPayload_;
    QTimer retry_;
    QTimer dropReport_;
    bool connected_ = false;
    bool everConnected_ = false;
    bool stopping_ = false;
    qint64 awayMessages_ = 0;    // handed over since the connection was lost
    qint64 dropped_ = 0;
    qint64 droppedReported_ = 0;
    qint64 published_ = 0;
};

} // namespace service
