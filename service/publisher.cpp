// SPDX-License-Identifier: GPL-3.0-or-later
#include "publisher.h"

#include "linepoller.h"

#include <mosquitto.h>

#include <QMetaObject>
#include <QSocketNotifier>

#include <algorithm>
#include <csignal>
#include <cstring>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace service {

namespace {

constexpr int DisconnectWaitMs = 3000;
constexpr int KeepAliveS = 30;
constexpr int ConnectTimeoutMs = 10 * 1000;
constexpr int MiscMs = 1000;
// How far the broker has taken the journal, saved: a restart sends again at most this much.
constexpr int MarkMs = 1000;

QString mosquittoText(int rc)
{
    if (rc == MOSQ_ERR_ERRNO)
        return QString::fromLocal8Bit(std::strerror(errno));
    return QString::fromUtf8(mosquitto_strerror(rc));
}

} // namespace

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

Publisher::Publisher(const MqttConfig &config, QObject *parent)
    : QObject(parent), config_(config), probe_(config_), report_(config_, [this] {
          return connected_ ? BrokerState::Connected : everConnected_ ? BrokerState::Away : BrokerState::NeverReached;
      })
{
    retry_.setSingleShot(true);
    connect(&retry_, &QTimer::timeout, this, &Publisher::connectNow);
    misc_.setInterval(MiscMs);
    connect(&misc_, &QTimer::timeout, this, &Publisher::onMisc);
    connectTimeout_.setSingleShot(true);
    connectTimeout_.setInterval(ConnectTimeoutMs);
    connect(&connectTimeout_, &QTimer::timeout, this, [this] {
        dropClient();
        onConnectFailure(0, QStringLiteral("no answer within %1 s").arg(ConnectTimeoutMs / 1000));
    });
    handOverTimer_.setSingleShot(true);
    handOverTimer_.setInterval(0);
    connect(&handOverTimer_, &QTimer::timeout, this, &Publisher::afterCall);
    stopWait_.setSingleShot(true);
    stopWait_.setInterval(DisconnectWaitMs);
    connect(&stopWait_, &QTimer::timeout, this, &Publisher::disconnectNow);
    connect(&probe_, &BrokerProbe::done, this, [this](const QString &why) {
        sayNotReached(why.isEmpty() ? QStringLiteral("not reached (%1)").arg(failureText_) : why);
    });
}

Publisher::~Publisher()
{
    dropClient();
    if (journal_)
        settleJournal();
}

bool Publisher::start(const QByteArray &willTopic, const QByteArray &willPayload, QString *why)
{
    static const int initialised = mosquitto_lib_init();
    Q_UNUSED(initialised);
    // A broker gone while a TLS record is written must not end the service.
    std::signal(SIGPIPE, SIG_IGN);
    host_ = config_.host.toUtf8();
    clientId_ = config_.clientId.toUtf8();
    username_ = config_.username.toUtf8();
    password_ = config_.password.toUtf8();
    caFile_ = config_.caFile.toUtf8();
    willTopic_ = willTopic;
    willPayload_ = willPayload;
    if (!config_.persistFolder.isEmpty()) {
        journal_ = std::make_unique<Journal>(config_.persistFolder);
        std::vector<Message> kept;
        if (!journal_->open(&kept, why))
            return false;
        for (Message &message : kept)
            queue_.push_back(std::move(message));
        while (qsizetype(queue_.size()) > config_.queue)
            dropOldest();
        markTimer_.setInterval(MarkMs);
        connect(&markTimer_, &QTimer::timeout, this, &Publisher::settleJournal);
        markTimer_.start();
    }
    if (!makeClient(why))
        return false;
    dropClient();
    connectNow();
    return true;
}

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

void Publisher::listen(const QByteArray &topic)
{
    listened_.append(topic);
    if (connected_) {
        mosquitto_subscribe(client_, nullptr, topic.constData(), freshWill_ ? 1 : 0);
        afterCall();
    }
}

void Publisher::publish(const QByteArray &topic, const QByteArray &payload, int qos, bool retained)
{
    if (freshWill_ && !connected_)
        return;
    Message message{topic, payload, qos, retained};
    if (journal_)
        keepInJournal(message);
    queue_.push_back(std::move(message));
    while (qsizetype(queue_.size()) + handedReadings_ > config_.queue && !queue_.empty())
        dropOldest();
    handOverSoon();
}

// A journal that cannot be written is said once, and once more when it can again; meanwhile
// the readings wait in memory only.
void Publisher::keepInJournal(Message &message)
{
    QString why;
    const bool kept = journal_->append(message, &why);
    if (!kept && why != journalError_)
        say(QStringLiteral("persist_folder: %1; readings wait in memory only").arg(why));
    else if (kept && !journalError_.isEmpty())
        say(QStringLiteral("persist_folder %1 written again").arg(config_.persistFolder));
    journalError_ = kept ? QString() : why;
}

void Publisher::dropOldest()
{
    queue_.pop_front();
    report_.drop();
}

void Publisher::publishState(const QByteArray &topic, const QByteArray &payload)
{
    State &state = state_[topic];
    state.payload = payload;
    if (!state.due) {
        state.due = true;
        stateDue_.push_back(topic);
    }
    handOverSoon();
}

void Publisher::sendStateAgain()
{
    markStateDue();
    handOverSoon();
}

// Once the event loop is through with what it does now: a module's round goes out together.
void Publisher::handOverSoon()
{
    if (connected_ && !handOverTimer_.isActive())
        handOverTimer_.start();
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
    while (connected_ && !stopping_ && qsizetype(handed_.size()) < HandedAtMost) {
        if (!stateDue_.empty()) {
            if (!handOverState())
                return;
            continue;
        }
        if (queue_.empty() || !send(queue_.front(), false))
            return;
        queue_.pop_front();
    }
}

bool Publisher::handOverState()
{
    const QByteArray topic = stateDue_.front();
    State &state = state_[topic];
    // QoS 1 and retained: the broker keeps the latest for every newcomer.
    if (!send({topic, state.payload, 1, true}, true))
        return false;
    stateDue_.pop_front();
    state.due = false;
    return true;
}

bool Publisher::send(const Message &message, bool state)
{
    int mid = 0;
    const int rc = mosquitto_publish(client_, &mid, message.topic.constData(), int(message.payload.size()),
                                     message.payload.constData(), message.qos, message.retained);
    if (rc != MOSQ_ERR_SUCCESS)
        return false;
    handed_[mid] = Handed{message, state, handOrder_++};
    if (!state) {
        ++handedReadings_;
        ++published_;
    }
    return true;
}

// The oldest reading not yet acknowledged, or everything when none waits (those the journal
// could not take have no place in it).
void Publisher::settleJournal()
{
    Journal::Place oldest = -1;
    for (auto it = queue_.cbegin(); it != queue_.cend() && oldest < 0; ++it)
        oldest = it->place;
    for (const auto &[mid, handed] : handed_) {
        if (!handed.state && handed.message.place >= 0 && (oldest < 0 || handed.message.place < oldest))
            oldest = handed.message.place;
    }
    journal_->settle(oldest);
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
    send({topic, payload, 1, !freshWill_}, true);
    stopWait_.start();
    afterCall();
}

// The wait for what is in flight is over.
void Publisher::disconnectNow()
{
    sayGoodbye();
    afterCall();
}

void Publisher::sayGoodbye()
{
    if (disconnecting_)
        return;
    disconnecting_ = true;
    stopWait_.stop();
    if (!client_ || mosquitto_disconnect(client_) != MOSQ_ERR_SUCCESS)
        QMetaObject::invokeMethod(this, &Publisher::finishStop, Qt::QueuedConnection);
}

// What never reached the broker is said with where it is still kept.
void Publisher::finishStop()
{
    if (stopFinished_)
        return;
    stopFinished_ = true;
    stopWait_.stop();
    if (journal_) {
        settleJournal();
        report_.sayKeptInFiles(waiting());
    } else {
        report_.sayUnsent(waiting());
    }
    emit stopped();
}

} // namespace service
