// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The service's MQTT client, on Eclipse Paho's asynchronous C client. What is published waits
// here, in order, up to the configured queue (the oldest dropped first when it is full), and is
// handed to the library while connected, a bounded number at a time: the library walks every
// message it holds for each one it is handed while the broker is away, so a long queue in its
// buffer stalls the event loop inside it. With a persistence folder the library's buffer is
// the queue instead, since its files are what outlives a restart; the configuration keeps
// that queue short. Its callbacks run on the library's threads: they only post to the event
// loop, where everything else happens.

#include "config.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <deque>
#include <functional>

namespace service {

class Publisher : public QObject {
    Q_OBJECT
public:
    explicit Publisher(const MqttConfig &config, QObject *parent = nullptr);
    ~Publisher() override;

    // The client and its first connection attempt; false, with why, when the library refuses.
    bool start(const QByteArray &willTopic, const QByteArray &willPayload, QString *why);
    // Messages the library holds at most: handed over, not yet sent (or acknowledged).
    static constexpr int HandedAtMost = 1000;

    // Queues one message; it goes out now or when the broker is back.
    void publish(const QByteArray &topic, const QByteArray &payload, int qos, bool retained);
    // Publishes the last message (while connected), then disconnects once what is in flight
    // has gone; stopped() follows.
    void stop(const QByteArray &topic, const QByteArray &payload);

    // A topic filter subscribed at every connection; its messages, the broker's retained copy
    // too, come as messageArrived().
    void listen(const QByteArray &filter);
    // Sparkplug's sessions: each connection a clean one with a will of its own, made by will()
    // just before the attempt (the library's own reconnection would repeat the first will);
    // the will and the last message are not retained; nothing waits for a broker that is away.
    void setFreshSessions(const QByteArray &willTopic, std::function<QByteArray()> will);
    // Ends this connection without its will; a new one follows.
    void reconnect();

    bool isConnected() const { return connected_; }
    // Messages published while the queue was full: the oldest were dropped to make room.
    qint64 dropped() const { return dropped_; }
    // Waiting here, or handed to the library and not yet sent.
    qint64 waiting() const { return qint64(queue_.size()) + handed_; }
    qint64 published() const { return published_; }

signals:
    void connectedChanged(bool connected);
    void messageArrived(const QByteArray &topic, const QByteArray &payload);
    void stopped();

private:
    struct Message {
        QByteArray topic;
        QByteArray payload;
        int qos = 0;
        bool retained = false;
    };

    void handOver();
    bool send(const Message &message);
    void ended(bool failed);
    void takeEnded();
    void recountHanded();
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
    std::deque<Message> queue_;  // not yet handed to the library, oldest first
    int handed_ = 0;             // handed over, their end not yet taken
    std::atomic<int> ended_{0};  // ends reported by the library, not yet taken
    std::atomic<int> failed_{0}; // of those, the messages it gave up on
    bool persist_ = false;       // the library's files hold the queue
    qint64 awayMessages_ = 0;    // with files: handed over since the connection was lost
    qint64 dropped_ = 0;
    qint64 droppedReported_ = 0;
    qint64 published_ = 0;
    QList<QByteArray> listened_;
    std::function<QByteArray()> freshWill_; // set: fresh sessions
};

} // namespace service
