// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The service's MQTT client, libmosquitto run inside the event loop: its socket watched by
// notifiers, its keepalive by a timer, no thread of its own, so a message costs a call and a
// write, not a hand-over between threads. What is published waits here, in order, up to the
// configured queue (the oldest dropped first when it is full), and is handed to the library
// while connected, a bounded number at a time. Each connection gets a client of its own: what
// was in flight when one ended is this class's to send again (the broker kept the session) or
// to count as lost (it did not), never the library's to repeat behind its back. The library's
// callbacks only note what happened; it is acted upon once the library call has returned.
// With a persistence folder every reading queued is also appended to a journal there, and
// what the broker has not acknowledged is sent again after a restart.
//
// Retained state (the statuses, the discovery records) is no reading: only its latest message
// per topic matters, and a broker that lost it must get it again. It is kept apart from the
// readings' queue, never dropped, sent ahead of the readings, and sent again whole at every
// connection.

#include "brokerprobe.h"
#include "config.h"
#include "deliveryreport.h"
#include "journal.h"

#include <QByteArray>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

struct mosquitto;
class QSocketNotifier;

namespace service {

class Publisher : public QObject {
    Q_OBJECT
public:
    explicit Publisher(const MqttConfig &config, QObject *parent = nullptr);
    ~Publisher() override;

    // The client and its first connection attempt; false, with why, when the library or the
    // persistence folder refuses.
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
    // as its client is made; the will and the last message are not retained, retained copies
    // of what is listened to come too (a host's STATE is one), and nothing waits for a broker
    // that is away: what was in flight when a connection ended is forgotten, not lost.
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
    // Readings in flight when a connection ended, to a broker that had not kept the session.
    qint64 lost() const { return report_.lost(); }
    // Readings waiting here, or handed to the library and not yet sent.
    qint64 waiting() const { return qint64(queue_.size()) + handedReadings_; }
    // With a persistence folder: readings kept in its journal, not yet acknowledged.
    qint64 keptInFiles() const { return journal_ ? waiting() : 0; }
    qint64 published() const { return published_; }

signals:
    void connectedChanged(bool connected);
    void messageArrived(const QByteArray &topic, const QByteArray &payload);
    void stopped();

private:
    using Message = Journal::Entry;
    struct State {
        QByteArray payload;
        bool due = false;        // not yet sent on this connection
    };
    struct Handed {
        Message message;
        bool state = false;
        qint64 order = 0;        // message ids wrap: this does not
    };
    // What the library's callbacks saw, taken once its call has returned.
    struct Events {
        std::vector<int> ended;  // message ids sent (QoS 0) or acknowledged (QoS 1)
        int connack = -1;        // the broker's answer to the connection, -1 none yet
        bool sessionPresent = false;
        bool disconnected = false;
        int disconnectCode = 0;
        std::vector<std::pair<QByteArray, QByteArray>> arrived;
    };
    friend struct PublisherCallbacks;

    bool makeClient(QString *why);
    void dropClient();
    void connectNow();
    void watchSocket();
    void onReadable();
    void onWritable();
    void onMisc();
    void noteClosed(int rc);
    void afterCall();
    bool cork(bool on);
    void handOverSoon();
    void takeEvents();
    void takeEnded(int mid);
    void onConnack(int code, bool sessionPresent);
    void onDisconnected(int code);
    void onConnectFailure(int code, const QString &text);
    void scheduleRetry();
    void sayNotReached(const QString &why);
    void setConnected(bool connected, const QString &cause);
    void takeBackHanded(bool sessionKept);
    void subscribeAll();
    void markStateDue();
    void handOver();
    bool handOverState();
    bool send(const Message &message, bool state);
    void settleJournal();
    void keepInJournal(Message &message);
    void dropOldest();
    void disconnectNow();
    void sayGoodbye();
    void finishStop();
    QString url() const { return config_.url; }

    MqttConfig config_;
    mosquitto *client_ = nullptr;
    std::unique_ptr<QSocketNotifier> readable_, writable_;
    QByteArray host_, clientId_, username_, password_, caFile_, willTopic_, willPayload_;
    QTimer retry_;
    QTimer misc_;                // the library's keepalive
    QTimer connectTimeout_;
    QTimer handOverTimer_;
    QTimer stopWait_;            // for what is in flight at the stop
    QTimer markTimer_;           // the journal's mark saved
    int retryS_ = 1;             // the next wait after a lost connection
    BrokerProbe probe_;
    DeliveryReport report_;
    Events events_;
    bool inAfterCall_ = false;
    bool notReachedSaid_ = false;
    bool refused_ = false;       // this attempt's CONNACK said no: its disconnection is no news
    QString failureText_;        // of the last failed connect
    bool connected_ = false;
    bool everConnected_ = false;
    bool stopping_ = false;
    bool disconnecting_ = false;
    bool stopFinished_ = false;
    std::deque<Message> queue_;  // not yet handed to the library, oldest first
    std::map<int, Handed> handed_; // by message id, on this connection
    int handedReadings_ = 0;
    qint64 handOrder_ = 0;
    std::map<QByteArray, State> state_;
    std::deque<QByteArray> stateDue_; // topics of state_ to send, in the order they became due
    QList<QByteArray> listened_;
    std::unique_ptr<Journal> journal_; // with a persistence folder
    QString journalError_;       // the last one said
    qint64 published_ = 0;
    std::function<QByteArray()> freshWill_; // set: fresh sessions
};

} // namespace service
