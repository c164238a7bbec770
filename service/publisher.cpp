// SPDX-License-Identifier: GPL-3.0-or-later
#include "publisher.h"

#include "linepoller.h"
#include "publisherlimits.h"

#include <mosquitto.h>

#include <QMetaObject>
#include <QSocketNotifier>

#include <algorithm>
#include <csignal>

namespace service {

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
