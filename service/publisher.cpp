// SPDX-License-Identifier: GPL-3.0-or-later
#include "publisher.h"

#include "linepoller.h"

#include <MQTTAsync.h>

#include <QDir>
#include <QMetaObject>

#include <functional>

namespace service {

namespace {

constexpr int DisconnectWaitMs = 3000;
constexpr int DropReportMs = 60 * 1000;

MQTTAsync handleOf(void *client)
{
    return static_cast<MQTTAsync>(client);
}

// Runs on the library's threads: the rest is done in the event loop.
void post(void *context, std::function<void(Publisher *)> work)
{
    auto *publisher = static_cast<Publisher *>(context);
    QMetaObject::invokeMethod(publisher, [publisher, work] { work(publisher); }, Qt::QueuedConnection);
}

int onMessage(void *context, char *topic, int topicLength, MQTTAsync_message *message)
{
    const QByteArray name = topicLength > 0 ? QByteArray(topic, topicLength) : QByteArray(topic);
    const QByteArray payload(static_cast<const char *>(message->payload), message->payloadlen);
    MQTTAsync_freeMessage(&message);
    MQTTAsync_free(topic);
    post(context, [name, payload](Publisher *p) { emit p->messageArrived(name, payload); });
    return 1;
}

QString causeText(const char *cause)
{
    return cause ? QString::fromUtf8(cause) : QString();
}

} // namespace

Publisher::Publisher(const MqttConfig &config, QObject *parent) : QObject(parent), config_(config)
{
    retry_.setSingleShot(true);
    connect(&retry_, &QTimer::timeout, this, &Publisher::connectNow);
    dropReport_.setInterval(DropReportMs);
    connect(&dropReport_, &QTimer::timeout, this, &Publisher::reportDrops);
}

Publisher::~Publisher()
{
    if (client_) {
        MQTTAsync handle = handleOf(client_);
        MQTTAsync_destroy(&handle);
    }
}

bool Publisher::start(const QByteArray &willTopic, const QByteArray &willPayload, QString *why)
{
    uri_ = config_.serverUri().toUtf8();
    clientId_ = config_.clientId.toUtf8();
    username_ = config_.username.toUtf8();
    password_ = config_.password.toUtf8();
    caFile_ = config_.caFile.toUtf8();
    willTopic_ = willTopic;
    willPayload_ = willPayload;

    MQTTAsync_createOptions create = MQTTAsync_createOptions_initializer;
    create.sendWhileDisconnected = 1;
    create.allowDisconnectedSendAtAnyTime = 1;
    // Without files the queue is ours, and the library holds only what was handed over as the
    // connection went; with them it keeps the whole queue.
    persist_ = !config_.persistFolder.isEmpty();
    create.maxBufferedMessages = persist_ ? config_.queue : HandedAtMost + 16;
    create.deleteOldestMessages = 1;
    create.restoreMessages = 1;
    create.persistQoS0 = 1;
    create.MQTTVersion = MQTTVERSION_3_1_1;
    const bool persist = persist_;
    QByteArray folder = config_.persistFolder.toUtf8();
    if (persist && !QDir().mkpath(config_.persistFolder)) {
        *why = QStringLiteral("cannot make %1").arg(config_.persistFolder);
        return false;
    }
    MQTTAsync handle = nullptr;
    const int rc = MQTTAsync_createWithOptions(&handle, uri_.constData(), clientId_.constData(),
                                               persist ? MQTTCLIENT_PERSISTENCE_DEFAULT : MQTTCLIENT_PERSISTENCE_NONE,
                                               persist ? folder.data() : nullptr, &create);
    if (rc != MQTTASYNC_SUCCESS) {
        *why = QStringLiteral("the MQTT client cannot be made: %1").arg(QString::fromUtf8(MQTTAsync_strerror(rc)));
        return false;
    }
    client_ = handle;
    MQTTAsync_setCallbacks(handle, this, [](void *context, char *cause) {
        const QString text = causeText(cause);
        post(context, [text](Publisher *p) { p->setConnected(false, text); });
    }, onMessage, nullptr);
    MQTTAsync_setConnected(handle, this, [](void *context, char *) {
        post(context, [](Publisher *p) { p->setConnected(true, {}); });
    });
    connectNow();
    return true;
}

void Publisher::connectNow()
{
    if (stopping_)
        return;
    MQTTAsync_connectOptions options = MQTTAsync_connectOptions_initializer;
    options.keepAliveInterval = 30;
    // The broker keeps the session's unacknowledged messages across a lost connection.
    options.cleansession = freshWill_ ? 1 : 0;
    options.automaticReconnect = freshWill_ ? 0 : 1;
    if (freshWill_)
        willPayload_ = freshWill_();
    options.minRetryInterval = 1;
    options.maxRetryInterval = config_.reconnectS;
    options.connectTimeout = 10;
    options.MQTTVersion = MQTTVERSION_3_1_1;
    if (!username_.isEmpty())
        options.username = username_.constData();
    if (!password_.isEmpty()) {
        options.binarypwd.data = password_.constData();
        options.binarypwd.len = int(password_.size());
    }
    MQTTAsync_willOptions will = MQTTAsync_willOptions_initializer;
    will.topicName = willTopic_.constData();
    will.payload.data = willPayload_.constData();
    will.payload.len = int(willPayload_.size());
    will.retained = freshWill_ ? 0 : 1;
    will.qos = 1;
    options.will = &will;
    MQTTAsync_SSLOptions ssl = MQTTAsync_SSLOptions_initializer;
    if (config_.tls) {
        ssl.trustStore = caFile_.isEmpty() ? nullptr : caFile_.constData();
        ssl.enableServerCertAuth = 1;
        ssl.verify = 1;
        options.ssl = &ssl;
    }
    options.context = this;
    // A first connection that fails is tried again here; once connected, the library itself
    // reconnects after a loss.
    options.onFailure = [](void *context, MQTTAsync_failureData *failure) {
        const QString text = failure && failure->message ? QString::fromUtf8(failure->message)
                                                         : QStringLiteral("code %1").arg(failure ? failure->code : 0);
        post(context, [text](Publisher *p) {
            if ((p->everConnected_ && !p->freshWill_) || p->stopping_)
                return;
            if (!p->retry_.property("said").toBool())
                say(QStringLiteral("broker %1 not reached (%2); trying again every %3 s at most")
                        .arg(p->config_.serverUri(), text).arg(p->config_.reconnectS));
            p->retry_.setProperty("said", true);
            p->retry_.start(qMin(p->config_.reconnectS, 5) * 1000);
        });
    };
    const int rc = MQTTAsync_connect(handleOf(client_), &options);
    if (rc != MQTTASYNC_SUCCESS) {
        say(QStringLiteral("broker %1: %2").arg(config_.serverUri(), QString::fromUtf8(MQTTAsync_strerror(rc))));
        retry_.start(config_.reconnectS * 1000);
    }
}

void Publisher::setConnected(bool connected, const QString &cause)
{
    if (connected == connected_)
        return;
    connected_ = connected;
    if (connected) {
        everConnected_ = true;
        const qint64 kept = persist_ ? qMin<qint64>(awayMessages_, config_.queue) : waiting();
        say(QStringLiteral("connected to %1%2").arg(config_.serverUri(),
                kept ? QStringLiteral("; sending %1 readings kept meanwhile").arg(kept) : QString()));
        awayMessages_ = 0;
        reportDrops();
        recountHanded();
        for (const QByteArray &filter : listened_)
            MQTTAsync_subscribe(handleOf(client_), filter.constData(), 1, nullptr);
        handOver();
        dropReport_.stop();
    } else if (freshWill_) {
        say(QStringLiteral("lost the broker %1%2").arg(config_.serverUri(), cause.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(cause)));
        queue_.clear();
        if (!stopping_)
            retry_.start(1000);
    } else {
        say(QStringLiteral("lost the broker %1%2; keeping up to %3 messages until it is back")
                .arg(config_.serverUri(), cause.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(cause))
                .arg(config_.queue));
        dropReport_.start();
    }
    emit connectedChanged(connected);
}

void Publisher::listen(const QByteArray &filter)
{
    listened_.append(filter);
}

void Publisher::setFreshSessions(const QByteArray &willTopic, std::function<QByteArray()> will)
{
    willTopic_ = willTopic;
    freshWill_ = std::move(will);
}

void Publisher::reconnect()
{
    if (!client_ || !freshWill_ || stopping_)
        return;
    MQTTAsync_disconnectOptions options = MQTTAsync_disconnectOptions_initializer;
    options.timeout = DisconnectWaitMs;
    options.context = this;
    options.onSuccess = [](void *context, MQTTAsync_successData *) {
        post(context, [](Publisher *p) { p->setConnected(false, QStringLiteral("reconnecting")); });
    };
    options.onFailure = [](void *context, MQTTAsync_failureData *) {
        post(context, [](Publisher *p) { p->setConnected(false, QStringLiteral("reconnecting")); });
    };
    MQTTAsync_disconnect(handleOf(client_), &options);
}

void Publisher::publish(const QByteArray &topic, const QByteArray &payload, int qos, bool retained)
{
    if (!client_ || (freshWill_ && !connected_))
        return;
    if (persist_) {
        // The library's buffer is the queue: its files are what outlives a restart.
        if (!connected_ && ++awayMessages_ > config_.queue)
            ++dropped_;
        send({topic, payload, qos, retained});
        return;
    }
    queue_.push_back({topic, payload, qos, retained});
    while (qsizetype(queue_.size()) + handed_ > config_.queue && !queue_.empty()) {
        queue_.pop_front();
        ++dropped_;
    }
    handOver();
}

// Oldest first, while connected and the library holds fewer than its share. What it refuses
// stays queued for the next end it reports or the next connection.
void Publisher::handOver()
{
    while (connected_ && !queue_.empty() && handed_ < HandedAtMost && send(queue_.front())) {
        queue_.pop_front();
        ++handed_;
    }
}

bool Publisher::send(const Message &message)
{
    MQTTAsync_message m = MQTTAsync_message_initializer;
    m.payload = const_cast<char *>(message.payload.constData());
    m.payloadlen = int(message.payload.size());
    m.qos = message.qos;
    m.retained = message.retained ? 1 : 0;
    MQTTAsync_responseOptions options = MQTTAsync_responseOptions_initializer;
    options.context = this;
    options.onSuccess = [](void *context, MQTTAsync_successData *) {
        static_cast<Publisher *>(context)->ended(false);
    };
    // A message the library gives up on is gone as a dropped one would be; the readings log
    // still has it.
    options.onFailure = [](void *context, MQTTAsync_failureData *) {
        static_cast<Publisher *>(context)->ended(true);
    };
    if (MQTTAsync_sendMessage(handleOf(client_), message.topic.constData(), &m, &options) != MQTTASYNC_SUCCESS)
        return false;
    ++published_;
    return true;
}

// On the library's threads: ends are counted there and taken in the event loop, one posted
// call for however many came meanwhile.
void Publisher::ended(bool failed)
{
    if (failed)
        failed_.fetch_add(1);
    if (ended_.fetch_add(1) == 0)
        post(this, [](Publisher *p) { p->takeEnded(); });
}

void Publisher::takeEnded()
{
    handed_ = qMax(0, handed_ - ended_.exchange(0));
    dropped_ += failed_.exchange(0);
    handOver();
}

// An end the library never reports (a message lost with the connection) would otherwise hold
// its place in the share for good.
void Publisher::recountHanded()
{
    MQTTAsync_token *tokens = nullptr;
    if (MQTTAsync_getPendingTokens(handleOf(client_), &tokens) != MQTTASYNC_SUCCESS)
        return;
    int pending = 0;
    while (tokens && tokens[pending] != -1)
        ++pending;
    MQTTAsync_free(tokens);
    handed_ = pending;
}

void Publisher::reportDrops()
{
    if (dropped_ == droppedReported_)
        return;
    say(QStringLiteral("the broker was away too long: %1 readings dropped, the oldest first (%2 in all)")
            .arg(dropped_ - droppedReported_).arg(dropped_));
    droppedReported_ = dropped_;
}

void Publisher::stop(const QByteArray &topic, const QByteArray &payload)
{
    stopping_ = true;
    retry_.stop();
    if (!client_ || !connected_) {
        QMetaObject::invokeMethod(this, &Publisher::stopped, Qt::QueuedConnection);
        return;
    }
    // Past the queue: the service's last word does not wait behind readings.
    send({topic, payload, 1, !freshWill_});
    MQTTAsync_disconnectOptions options = MQTTAsync_disconnectOptions_initializer;
    options.timeout = DisconnectWaitMs;
    options.context = this;
    options.onSuccess = [](void *context, MQTTAsync_successData *) {
        post(context, [](Publisher *p) { emit p->stopped(); });
    };
    options.onFailure = [](void *context, MQTTAsync_failureData *) {
        post(context, [](Publisher *p) { emit p->stopped(); });
    };
    if (MQTTAsync_disconnect(handleOf(client_), &options) != MQTTASYNC_SUCCESS)
        QMetaObject::invokeMethod(this, &Publisher::stopped, Qt::QueuedConnection);
}

} // namespace service
