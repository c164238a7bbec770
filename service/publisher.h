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
//
// Retained state (the statuses, the discovery records) is no reading: only its latest message
// per topic matters, and a broker that lost it must get it again. It is kept apart from the
// readings' queue, never dropped, sent ahead of the readings, and sent again whole at every
// connection.

#include "brokerprobe.h"
#include "config.h"
#include "deliveryreport.h"

#include <QByteArray>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <atomic>
#include <deque>
#include <functional>
#include <map>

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

    // Queues one reading; it goes out now or when the broker is back.
    void publish(const QByteArray &topic, const QByteArray &payload, int qos, bool retained);
    // The latest retained state of topic (QoS 1), outside the readings' queue.
    void publishState(const QByteArray &topic, const QByteArray &payload);
    // Every state message once more, as to a newcomer that has none of them.
    void sendStateAgain();
    // A topic subscribed at every connection; its messages come as messageArrived(), but for
    // the broker's retained copy.
    void listen(const QByteArray &topic);
    // Sparkplug's sessions: each connection a clean one with a will of its own, made by will()
    // just before the attempt (the library's own reconnection would repeat the first will);
    // the will and the last message are not retained, retained copies of what is listened to
    // come too (a host's STATE is one), and nothing waits for a broker that is away.
    void setFreshSessions(const QByteArray &willTopic, std::function<QByteArray()> will);
    // With fresh sessions: ends this connection without its will; a new one follows.
    void reconnect();
    bool freshSessions() const { return bool(freshWill_); }
    // Publishes the state still due and the last message (while connected), then disconnects
    // once what is in flight has gone; stopped() follows.
    void stop(const QByteArray &topic, const QByteArray &payload);

    // A readings log keeps every reading: what does not reach the broker is not lost.
    void setLogged(bool logged) { report_.setLogged(logged); }
    bool isConnected() const { return connected_; }
    // Readings published while the queue was full: the oldest were dropped to make room.
    qint64 dropped() const { return report_.dropped(); }
    // Readings handed to the library that it gave up on (lost with a connection).
    qint64 lost() const { return report_.lost(); }
    // Readings waiting here, or handed to the library and not yet sent.
    qint64 waiting() const { return qint64(queue_.size()) + handed_; }
    // With a persistence folder: readings kept in its files while the broker is away.
    qint64 keptInFiles() const { return persist_ ? qMin<qint64>(awayMessages_, config_.queue) : 0; }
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
    struct State {
        QByteArray payload;
        bool due = false;        // not yet sent on this connection
    };

    void createCallbacks();
    void connectNow();
    void onConnectFailure(int code, const QString &text);
    void sayNotReached(const QString &why);
    void setConnected(bool connected, const QString &cause);
    void subscribeAll();
    void markStateDue();
    void handOver();
    bool handOverState();
    bool send(const Message &message);
    bool sendState(const QByteArray &topic, const QByteArray &payload);
    void ended(bool failed);
    void takeEnded();
    void stateEnded(int token);
    void recountHanded();
    QList<int> pendingTokens() const;
    qint64 pendingReadings() const;
    void finishStop();
    QString url() const { return config_.url; }

    MqttConfig config_;
    void *client_ = nullptr;     // MQTTAsync
    QByteArray uri_, clientId_, username_, password_, caFile_, willTopic_, willPayload_;
    QTimer retry_;
    BrokerProbe probe_;
    DeliveryReport report_;
    bool notReachedSaid_ = false;
    QString failureText_;        // the library's, of the last failed connect
    bool connected_ = false;
    bool everConnected_ = false;
    bool stopping_ = false;
    std::deque<Message> queue_;  // not yet handed to the library, oldest first
    int handed_ = 0;             // readings handed over, their end not yet taken
    std::atomic<int> ended_{0};  // ends of readings reported by the library, not yet taken
    std::atomic<int> failed_{0}; // of those, the messages it gave up on
    std::map<QByteArray, State> state_;
    std::deque<QByteArray> stateDue_; // topics of state_ to send, in the order they became due
    QSet<int> stateTokens_;      // state messages handed over, their end not yet taken
    QList<QByteArray> listened_;
    bool persist_ = false;       // the library's files hold the queue
    qint64 awayMessages_ = 0;    // with files: handed over since the connection was lost
    qint64 published_ = 0;
    std::function<QByteArray()> freshWill_; // set: fresh sessions
};

} // namespace service
