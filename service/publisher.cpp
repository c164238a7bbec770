// SPDX-License-Identifier: GPL-3.0-or-later
#include "publisher.h"

#include "linepoller.h"

#include <MQTTAsync.h>

#include <QDir>
#include <QMetaObject>

#include <cstring>
#include <functional>

namespace service {

namespace {

constexpr int DisconnectWaitMs = 3000;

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

// A retained copy, handed at every subscription, is old news: each connection sends the state
// anyway.
int onMessage(void *context, char *topic, int topicLength, MQTTAsync_message *message)
{
    const QByteArray name(topic, topicLength > 0 ? topicLength : int(std::strlen(topic)));
    const QByteArray payload(static_cast<const char *>(message->payload), message->payloadlen);
    const bool retained = message->retained != 0;
    MQTTAsync_freeMessage(&message);
    MQTTAsync_free(topic);
    post(context, [name, payload, retained](Publisher *p) {
        if (!retained || p->freshSessions())
            emit p->messageArrived(name, payload);
    });
    return 1;
}

QString causeText(const char *cause)
{
    return cause ? QString::fromUtf8(cause) : QString();
}

} // namespace

Publisher::Publisher(const MqttConfig &config, QObject *parent)
    : QObject(parent), config_(config), probe_(config_), report_(config_, [this] {
          return connected_ ? BrokerState::Connected : everConnected_ ? BrokerState::Away : BrokerState::NeverReached;
      })
{
    retry_.setSingleShot(true);
    connect(&retry_, &QTimer::timeout, this, &Publisher::connectNow);
    connect(&probe_, &BrokerProbe::done, this, [this](const QString &why) {
        sayNotReached(why.isEmpty() ? QStringLiteral("not reached (%1)").arg(failureText_) : why);
    });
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
    QByteArray folder = config_.persistFolder.toUtf8();
    if (persist_ && !QDir().mkpath(config_.persistFolder)) {
        *why = QStringLiteral("cannot make %1").arg(config_.persistFolder);
        return false;
    }
    MQTTAsync handle = nullptr;
    const int rc = MQTTAsync_createWithOptions(&handle, uri_.constData(), clientId_.constData(),
                                               persist_ ? MQTTCLIENT_PERSISTENCE_DEFAULT : MQTTCLIENT_PERSISTENCE_NONE,
                                               persist_ ? folder.data() : nullptr, &create);
    if (rc != MQTTASYNC_SUCCESS) {
        *why = QStringLiteral("the MQTT client cannot be made: %1").arg(QString::fromUtf8(MQTTAsync_strerror(rc)));
        return false;
    }
    client_ = handle;
    createCallbacks();
    connectNow();
    return true;
}

void Publisher::createCallbacks()
{
    MQTTAsync handle = handleOf(client_);
    MQTTAsync_setCallbacks(handle, this, [](void *context, char *cause) {
        const QString text = causeText(cause);
        post(context, [text](Publisher *p) { p->setConnected(false, text); });
    }, onMessage, nullptr);
    MQTTAsync_setConnected(handle, this, [](void *context, char *) {
        post(context, [](Publisher *p) { p->setConnected(true, {}); });
    });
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
        const int code = failure ? failure->code : 0;
        const QString text = failure && failure->message ? QString::fromUtf8(failure->message)
                                                         : QStringLiteral("code %1").arg(code);
        post(context, [code, text](Publisher *p) { p->onConnectFailure(code, text); });
    };
    const int rc = MQTTAsync_connect(handleOf(client_), &options);
    if (rc != MQTTASYNC_SUCCESS) {
        say(QStringLiteral("broker %1: %2").arg(url(), QString::fromUtf8(MQTTAsync_strerror(rc))));
        retry_.start(config_.reconnectS * 1000);
    }
}

// The library names a refusal by its CONNACK code and all else "TCP/TLS connect failure": the
// probe finds out which, once for as long as the broker stays out of reach.
void Publisher::onConnectFailure(int code, const QString &text)
{
    if ((everConnected_ && !freshWill_) || stopping_)
        return;
    failureText_ = text;
    if (code > 0)
        sayNotReached(connackText(code, config_.username));
    else if (!notReachedSaid_)
        probe_.start();
    retry_.start(qMin(config_.reconnectS, 5) * 1000);
}

void Publisher::sayNotReached(const QString &why)
{
    if (notReachedSaid_ || everConnected_)
        return;
    notReachedSaid_ = true;
    say(QStringLiteral("broker %1: %2; trying again every %3 s at most").arg(url(), why).arg(config_.reconnectS));
}

void Publisher::setConnected(bool connected, const QString &cause)
{
    if (connected == connected_)
        return;
    connected_ = connected;
    if (!connected && freshWill_) {
        say(QStringLiteral("lost the broker %1%2; a new session once it is back")
                .arg(url(), cause.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(cause)));
        queue_.clear();
        if (!stopping_)
            retry_.start(1000);
        emit connectedChanged(false);
        return;
    }
    if (!connected) {
        say(QStringLiteral("lost the broker %1%2; keeping up to %3 readings until it is back")
                .arg(url(), cause.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(cause))
                .arg(config_.queue));
        emit connectedChanged(false);
        return;
    }
    everConnected_ = true;
    const qint64 kept = persist_ ? keptInFiles() : waiting();
    say(QStringLiteral("connected to %1%2").arg(url(),
            kept ? QStringLiteral("; sending %1 readings kept meanwhile").arg(kept) : QString()));
    awayMessages_ = 0;
    report_.sayNow();
    recountHanded();
    // What the service publishes on hearing of the connection replaces what was due before.
    markStateDue();
    subscribeAll();
    emit connectedChanged(true);
    handOver();
}

void Publisher::subscribeAll()
{
    for (const QByteArray &topic : std::as_const(listened_))
        MQTTAsync_subscribe(handleOf(client_), topic.constData(), freshWill_ ? 1 : 0, nullptr);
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
        post(context, [](Publisher *p) { p->setConnected(false, QStringLiteral("a new session")); });
    };
    options.onFailure = [](void *context, MQTTAsync_failureData *) {
        post(context, [](Publisher *p) { p->setConnected(false, QStringLiteral("a new session")); });
    };
    MQTTAsync_disconnect(handleOf(client_), &options);
}

void Publisher::listen(const QByteArray &topic)
{
    listened_.append(topic);
    if (connected_)
        MQTTAsync_subscribe(handleOf(client_), topic.constData(), 0, nullptr);
}

void Publisher::publish(const QByteArray &topic, const QByteArray &payload, int qos, bool retained)
{
    if (!client_ || (freshWill_ && !connected_))
        return;
    if (persist_) {
        // The library's buffer is the queue: its files are what outlives a restart.
        if (!connected_ && ++awayMessages_ > config_.queue)
            report_.drop();
        send({topic, payload, qos, retained});
        return;
    }
    queue_.push_back({topic, payload, qos, retained});
    while (qsizetype(queue_.size()) + handed_ > config_.queue && !queue_.empty()) {
        queue_.pop_front();
        report_.drop();
    }
    handOver();
}

void Publisher::publishState(const QByteArray &topic, const QByteArray &payload)
{
    State &state = state_[topic];
    state.payload = payload;
    if (!state.due) {
        state.due = true;
        stateDue_.push_back(topic);
    }
    handOver();
}

void Publisher::sendStateAgain()
{
    markStateDue();
    handOver();
}

void Publisher::markStateDue()
{
    stateDue_.clear();
    for (auto &[topic, state] : state_) {
        state.due = true;
        stateDue_.push_back(topic);
    }
}

// State first, then the readings oldest first, while connected and the library holds fewer
// than its share. What it refuses stays for the next end it reports or the next connection.
void Publisher::handOver()
{
    while (connected_ && handed_ + int(stateTokens_.size()) < HandedAtMost) {
        if (!stateDue_.empty()) {
            if (!handOverState())
                return;
            continue;
        }
        if (queue_.empty() || !send(queue_.front()))
            return;
        queue_.pop_front();
        ++handed_;
    }
}

bool Publisher::handOverState()
{
    const QByteArray topic = stateDue_.front();
    State &state = state_[topic];
    if (!sendState(topic, state.payload))
        return false;
    stateDue_.pop_front();
    state.due = false;
    return true;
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
    // A message the library gives up on is lost; the readings log still has it.
    options.onFailure = [](void *context, MQTTAsync_failureData *) {
        static_cast<Publisher *>(context)->ended(true);
    };
    if (MQTTAsync_sendMessage(handleOf(client_), message.topic.constData(), &m, &options) != MQTTASYNC_SUCCESS)
        return false;
    ++published_;
    return true;
}

// QoS 1 and retained: the broker keeps the latest for every newcomer.
bool Publisher::sendState(const QByteArray &topic, const QByteArray &payload)
{
    MQTTAsync_message m = MQTTAsync_message_initializer;
    m.payload = const_cast<char *>(payload.constData());
    m.payloadlen = int(payload.size());
    m.qos = 1;
    m.retained = 1;
    MQTTAsync_responseOptions options = MQTTAsync_responseOptions_initializer;
    options.context = this;
    // Either way its place in the share is free again; a lost one goes again at the next
    // connection.
    options.onSuccess = [](void *context, MQTTAsync_successData *data) {
        const int token = data ? data->token : 0;
        post(context, [token](Publisher *p) { p->stateEnded(token); });
    };
    options.onFailure = [](void *context, MQTTAsync_failureData *data) {
        const int token = data ? data->token : 0;
        post(context, [token](Publisher *p) { p->stateEnded(token); });
    };
    if (MQTTAsync_sendMessage(handleOf(client_), topic.constData(), &m, &options) != MQTTASYNC_SUCCESS)
        return false;
    stateTokens_.insert(options.token);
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
    if (const int failed = failed_.exchange(0); failed > 0)
        report_.lose(failed);
    handOver();
}

void Publisher::stateEnded(int token)
{
    stateTokens_.remove(token);
    handOver();
}

// An end the library never reports (a message lost with the connection) would otherwise hold
// its place in the share for good.
void Publisher::recountHanded()
{
    QSet<int> pendingState;
    int pending = 0;
    for (const int token : pendingTokens()) {
        if (stateTokens_.contains(token))
            pendingState.insert(token);
        else
            ++pending;
    }
    handed_ = pending;
    stateTokens_ = pendingState;
}

QList<int> Publisher::pendingTokens() const
{
    QList<int> pending;
    MQTTAsync_token *tokens = nullptr;
    if (MQTTAsync_getPendingTokens(handleOf(client_), &tokens) != MQTTASYNC_SUCCESS)
        return pending;
    for (int k = 0; tokens && tokens[k] != -1; ++k)
        pending.append(tokens[k]);
    MQTTAsync_free(tokens);
    return pending;
}

// With files, those wait there for the next start.
qint64 Publisher::pendingReadings() const
{
    if (!client_)
        return 0;
    const QList<int> pending = pendingTokens();
    return std::count_if(pending.cbegin(), pending.cend(), [this](int token) { return !stateTokens_.contains(token); });
}

void Publisher::stop(const QByteArray &topic, const QByteArray &payload)
{
    stopping_ = true;
    retry_.stop();
    report_.sayNow();
    if (!client_ || !connected_) {
        QMetaObject::invokeMethod(this, &Publisher::finishStop, Qt::QueuedConnection);
        return;
    }
    // Past the share and the queue: the last statuses do not wait behind readings.
    while (!stateDue_.empty() && handOverState()) {
    }
    if (freshWill_)
        send({topic, payload, 1, false});
    else
        sendState(topic, payload);
    MQTTAsync_disconnectOptions options = MQTTAsync_disconnectOptions_initializer;
    options.timeout = DisconnectWaitMs;
    options.context = this;
    options.onSuccess = [](void *context, MQTTAsync_successData *) {
        post(context, [](Publisher *p) { p->finishStop(); });
    };
    options.onFailure = [](void *context, MQTTAsync_failureData *) {
        post(context, [](Publisher *p) { p->finishStop(); });
    };
    if (MQTTAsync_disconnect(handleOf(client_), &options) != MQTTASYNC_SUCCESS)
        QMetaObject::invokeMethod(this, &Publisher::finishStop, Qt::QueuedConnection);
}

// What never reached the broker is said with where it is still kept.
void Publisher::finishStop()
{
    if (persist_)
        report_.sayKeptInFiles(pendingReadings());
    else
        report_.sayUnsent(waiting());
    emit stopped();
}

} // namespace service
