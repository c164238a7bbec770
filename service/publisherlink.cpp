// SPDX-License-Identifier: GPL-3.0-or-later
// The publisher's connection: a libmosquitto client of its own for each connection, driven from
// the event loop through its socket's notifiers, its events taken once the library call that
// raised them has returned, and the reconnection with its back-off.
#include "publisher.h"

#include "linepoller.h"
#include "publisherlimits.h"

#include <mosquitto.h>

#include <QMetaObject>
#include <QSocketNotifier>

#include <algorithm>
#include <cstring>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace service {

// The library's callbacks: they only note what happened, for afterCall().
struct PublisherCallbacks {
    static Publisher::Events &events(void *context) { return static_cast<Publisher *>(context)->events_; }

    static void connected(mosquitto *, void *context, int rc, int flags, const mosquitto_property *)
    {
        events(context).connack = rc;
        events(context).sessionPresent = (flags & 1) != 0;
    }
    static void disconnected(mosquitto *, void *context, int rc, const mosquitto_property *)
    {
        events(context).disconnected = true;
        events(context).disconnectCode = rc;
    }
    static void published(mosquitto *, void *context, int mid, int, const mosquitto_property *)
    {
        events(context).ended.push_back(mid);
    }
    // A retained copy, handed at every subscription, is old news: each connection sends the
    // state anyway.
    static void message(mosquitto *, void *context, const mosquitto_message *m, const mosquitto_property *)
    {
        if (m->retain && !static_cast<Publisher *>(context)->freshSessions())
            return;
        events(context).arrived.emplace_back(QByteArray(m->topic),
                                             QByteArray(static_cast<const char *>(m->payload), m->payloadlen));
    }
};

// A client for one connection, with everything the broker is told at its start.
bool Publisher::makeClient(QString *why)
{
    dropClient();
    client_ = mosquitto_new(clientId_.constData(), bool(freshWill_), this);
    if (!client_) {
        *why = QStringLiteral("the MQTT client cannot be made: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    mosquitto_int_option(client_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    // A batch leaves corked (below); what is written alone must not wait for the broker's ACK.
    mosquitto_int_option(client_, MOSQ_OPT_TCP_NODELAY, 1);
    // The share this class hands over is the library's window: it queues nothing of its own.
    mosquitto_max_inflight_messages_set(client_, HandedAtMost + 16);
    mosquitto_connect_v5_callback_set(client_, &PublisherCallbacks::connected);
    mosquitto_disconnect_v5_callback_set(client_, &PublisherCallbacks::disconnected);
    mosquitto_publish_v5_callback_set(client_, &PublisherCallbacks::published);
    mosquitto_message_v5_callback_set(client_, &PublisherCallbacks::message);
    int rc = MOSQ_ERR_SUCCESS;
    if (!username_.isEmpty())
        rc = mosquitto_username_pw_set(client_, username_.constData(), password_.isEmpty() ? nullptr : password_.constData());
    if (rc == MOSQ_ERR_SUCCESS)
    {
        if (freshWill_)
            willPayload_ = freshWill_();
        rc = mosquitto_will_set(client_, willTopic_.constData(), int(willPayload_.size()), willPayload_.constData(), 1,
                                !freshWill_);
    }
    if (rc == MOSQ_ERR_SUCCESS && config_.tls) {
        if (caFile_.isEmpty())
            rc = mosquitto_int_option(client_, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
        else
            rc = mosquitto_tls_set(client_, caFile_.constData(), nullptr, nullptr, nullptr, nullptr);
        if (rc == MOSQ_ERR_SUCCESS)
            rc = mosquitto_tls_insecure_set(client_, false);
    }
    if (rc != MOSQ_ERR_SUCCESS) {
        *why = QStringLiteral("the MQTT client cannot be made: %1").arg(mosquittoText(rc));
        dropClient();
        return false;
    }
    return true;
}

void Publisher::dropClient()
{
    readable_.reset();
    writable_.reset();
    misc_.stop();
    connectTimeout_.stop();
    if (client_)
        mosquitto_destroy(client_);
    client_ = nullptr;
    events_ = {};
}

void Publisher::connectNow()
{
    if (stopping_)
        return;
    QString why;
    if (!makeClient(&why)) {
        say(QStringLiteral("broker %1: %2").arg(url(), why));
        scheduleRetry();
        return;
    }
    refused_ = false;
    const int rc = mosquitto_connect_async(client_, host_.constData(), config_.port, KeepAliveS);
    if (rc != MOSQ_ERR_SUCCESS) {
        const QString text = mosquittoText(rc);
        dropClient();
        if (everConnected_)
            scheduleRetry();
        else
            onConnectFailure(0, text);
        return;
    }
    watchSocket();
    connectTimeout_.start();
    misc_.start();
    afterCall();
}

void Publisher::watchSocket()
{
    const int fd = mosquitto_socket(client_);
    if (fd < 0)
        return;
    readable_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(readable_.get(), &QSocketNotifier::activated, this, &Publisher::onReadable);
    writable_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Write);
    connect(writable_.get(), &QSocketNotifier::activated, this, &Publisher::onWritable);
}

void Publisher::onReadable()
{
    if (client_)
        noteClosed(mosquitto_loop_read(client_, 1));
    afterCall();
}

void Publisher::onWritable()
{
    if (client_)
        noteClosed(mosquitto_loop_write(client_, 1));
    afterCall();
}

void Publisher::onMisc()
{
    if (client_)
        noteClosed(mosquitto_loop_misc(client_));
    afterCall();
}

// A TLS handshake that fails closes the socket without the disconnection callback: the
// notifiers must not watch it, and the attempt has failed all the same.
void Publisher::noteClosed(int rc)
{
    if (readable_ && mosquitto_socket(client_) < 0 && !events_.disconnected) {
        events_.disconnected = true;
        events_.disconnectCode = rc == MOSQ_ERR_SUCCESS ? MOSQ_ERR_CONN_LOST : rc;
    }
}

// What the library's callbacks noted, acted upon; then more handed over, and the socket
// watched for writing only while the library has something to write.
void Publisher::afterCall()
{
    if (inAfterCall_)
        return;
    inAfterCall_ = true;
    bool corked = false;
    do {
        takeEvents();
        corked = corked || cork(true);
        handOver();
        // At the stop, once the last statuses and the readings in flight have gone.
        if (stopping_ && connected_ && handed_.empty() && stateDue_.empty())
            sayGoodbye();
    } while (!events_.ended.empty() || events_.connack >= 0 || events_.disconnected);
    if (corked)
        cork(false);
    if (writable_)
        writable_->setEnabled(client_ && mosquitto_want_write(client_));
    inAfterCall_ = false;
}

// Whatever is handed over in one go leaves in as few segments as the kernel can make: one
// wake-up of the broker for a module's round, not one a reading.
bool Publisher::cork(bool on)
{
    if (on && (!connected_ || (queue_.empty() && stateDue_.empty())))
        return false;
    const int fd = client_ ? mosquitto_socket(client_) : -1;
    const int value = on ? 1 : 0;
    return fd >= 0 && setsockopt(fd, IPPROTO_TCP, TCP_CORK, &value, sizeof value) == 0;
}

void Publisher::takeEvents()
{
    const std::vector<int> ended = std::move(events_.ended);
    events_.ended.clear();
    for (const int mid : ended)
        takeEnded(mid);
    if (const int code = events_.connack; code >= 0) {
        events_.connack = -1;
        onConnack(code, events_.sessionPresent);
    }
    const auto arrived = std::move(events_.arrived);
    events_.arrived.clear();
    for (const auto &[topic, payload] : arrived)
        emit messageArrived(topic, payload);
    if (events_.disconnected) {
        events_.disconnected = false;
        onDisconnected(events_.disconnectCode);
    }
}

void Publisher::takeEnded(int mid)
{
    const auto it = handed_.find(mid);
    if (it == handed_.end())
        return;
    if (!it->second.state)
        --handedReadings_;
    handed_.erase(it);
}

void Publisher::onConnack(int code, bool sessionPresent)
{
    connectTimeout_.stop();
    if (code != 0) {
        // The library ends the connection next; that is no news of its own.
        refused_ = true;
        onConnectFailure(code, connackText(code, config_.username));
        return;
    }
    retryS_ = 1;
    takeBackHanded(sessionPresent);
    setConnected(true, {});
}

// The socket is closed by now: its notifiers go before the event loop sees them again.
void Publisher::onDisconnected(int code)
{
    readable_.reset();
    writable_.reset();
    connectTimeout_.stop();
    misc_.stop();
    if (stopping_) {
        connected_ = false;
        finishStop();
        return;
    }
    if (connected_) {
        setConnected(false, code == MOSQ_ERR_SUCCESS ? QString() : mosquittoText(code));
        scheduleRetry();
        return;
    }
    if (refused_) {
        scheduleRetry();
        return;
    }
    onConnectFailure(0, code == MOSQ_ERR_SUCCESS ? QStringLiteral("connection closed") : mosquittoText(code));
}

// A refusal is named by its CONNACK code and all else by the system's word for the socket's
// fault: the probe finds out which, once for as long as the broker stays out of reach.
void Publisher::onConnectFailure(int code, const QString &text)
{
    if (stopping_)
        return;
    if (everConnected_) {
        scheduleRetry();
        return;
    }
    failureText_ = text;
    if (code > 0)
        sayNotReached(text);
    else if (!notReachedSaid_ && !probe_.busy())
        probe_.start();
    retry_.start(qMin(config_.reconnectS, 5) * 1000);
}

// After a loss: one second, then twice as long each time, up to reconnect_s.
void Publisher::scheduleRetry()
{
    if (stopping_ || retry_.isActive())
        return;
    retry_.start(qMin(retryS_, config_.reconnectS) * 1000);
    retryS_ = qMin(retryS_ * 2, config_.reconnectS);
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
    const qint64 kept = waiting();
    say(QStringLiteral("connected to %1%2").arg(url(),
            kept ? QStringLiteral("; sending %1 readings kept meanwhile").arg(kept) : QString()));
    report_.sayNow();
    // What the service publishes on hearing of the connection replaces what was due before.
    markStateDue();
    subscribeAll();
    emit connectedChanged(true);
}

// What the last connection left unacknowledged: a broker that kept the session awaits it
// again, first; one that lost the session lost it too (MQTT 3.1.1 has the client forget it).
void Publisher::takeBackHanded(bool sessionKept)
{
    if (freshWill_) {
        handed_.clear();
        handedReadings_ = 0;
        return;
    }
    std::vector<std::pair<qint64, Message>> readings;
    for (auto &[mid, handed] : handed_) {
        if (!handed.state)
            readings.emplace_back(handed.order, std::move(handed.message));
    }
    handed_.clear();
    handedReadings_ = 0;
    if (readings.empty())
        return;
    if (!sessionKept) {
        report_.lose(int(readings.size()));
        return;
    }
    std::sort(readings.begin(), readings.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (auto it = readings.rbegin(); it != readings.rend(); ++it)
        queue_.push_front(std::move(it->second));
}

void Publisher::subscribeAll()
{
    for (const QByteArray &topic : std::as_const(listened_))
        mosquitto_subscribe(client_, nullptr, topic.constData(), freshWill_ ? 1 : 0);
}

void Publisher::setFreshSessions(const QByteArray &willTopic, std::function<QByteArray()> will)
{
    willTopic_ = willTopic;
    freshWill_ = std::move(will);
}

void Publisher::reconnect()
{
    if (!client_ || !freshWill_ || stopping_ || !connected_)
        return;
    // What was published last (a death certificate) goes ahead of the goodbye.
    handOverTimer_.stop();
    handOver();
    mosquitto_disconnect(client_);
    afterCall();
}

} // namespace service
