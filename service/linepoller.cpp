// SPDX-License-Identifier: GPL-3.0-or-later
#include "linepoller.h"

#include "english.h"

#include "acquisition/registerread.h"
#include "modbus/traffic.h"
#include "wire/portname.h"

#include <cstdio>

namespace service {

namespace {

// The wall-clock time of a moment on the monotonic clock that has just passed.
QDateTime wallTimeOf(qint64 monotonicUs)
{
    const qint64 agoMs = (rtu::monotonicMicros() - monotonicUs) / 1000;
    return QDateTime::fromMSecsSinceEpoch(QDateTime::currentMSecsSinceEpoch() - agoMs);
}

std::optional<acquisition::ChannelReadings> readingsOf(const rtu::ExchangeRecord &record)
{
    const acquisition::ReadingCheck check = acquisition::checkReadings(record);
    if (!check.ok())
        return std::nullopt;
    return check.readings;
}

} // namespace

void say(const QString &message)
{
    // One line each, so the journal keeps a message whole (some texts of the core wrap).
    const QByteArray line = "qt6400d: " + message.simplified().toUtf8() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}

LinePoller::LinePoller(const LineConfig &config, QObject *parent) : QObject(parent), config_(config)
{
    for (const ModuleConfig &module : config_.modules) {
        ModuleState state;
        state.config = module;
        modules_.append(state);
    }
    line_ = rtu::LineSettings{config_.baud, 'N', 8, 1};
    exchanger_.setBaud(config_.baud);
    exchanger_.setTimeoutMs(config_.timeoutMs);
    exchanger_.setRetries(config_.retries);
    wake_.setSingleShot(true);
    wake_.setTimerType(Qt::PreciseTimer);
    reopen_.setSingleShot(true);
    connect(&wake_, &QTimer::timeout, this, &LinePoller::schedule);
    connect(&reopen_, &QTimer::timeout, this, &LinePoller::open);
    connect(&exchanger_, &rtu::Exchanger::finished, this, &LinePoller::onFinished);
    connect(&port_, &rtu::Port::lost, this, [this](const QString &reason) {
        say(QStringLiteral("line %1: %2 lost: %3").arg(config_.name, config_.port, reason));
        // Lost between two exchanges; one in flight ends with the loss and says it there.
        if (!exchanger_.busy() && !waitingForPort_)
            onPortLost();
    });
}

void LinePoller::say(const QString &message) const
{
    service::say(message);
}

void LinePoller::start()
{
    clock_.start();
    open();
}

void LinePoller::open()
{
    if (stopping_)
        return;
    // As qt6400ctl opens its --port: a device, COMn through ports.set, or a network link, whose
    // connect handles events meanwhile, so the other lines go on.
    QString why;
    if (!rtu::openPortByName(port_, config_.port, config_.portsFolder, line_, &why)) {
        // Said once, not every second, until the port is there.
        if (!waitingForPort_)
            say(QStringLiteral("line %1: %2").arg(config_.name, openFailureText(port_, config_.port, config_.portsFolder, why)));
        waitingForPort_ = true;
        if (!stopping_)
            reopen_.start(ReopenMs);
        return;
    }
    if (waitingForPort_)
        say(QStringLiteral("line %1: %2 open").arg(config_.name, config_.port));
    waitingForPort_ = false;
    schedule();
}

void LinePoller::stop()
{
    stopping_ = true;
    wake_.stop();
    reopen_.stop();
    if (!exchanger_.busy())
        emit stopped();
}

// The module whose round is due first; of those due together, the one that waited longest.
ModuleState *LinePoller::nextDue()
{
    ModuleState *next = nullptr;
    for (ModuleState &module : modules_) {
        if (!next || module.dueMs < next->dueMs || (module.dueMs == next->dueMs && module.turn < next->turn))
            next = &module;
    }
    return next;
}

void LinePoller::schedule()
{
    if (stopping_ || exchanger_.busy() || !port_.isOpen())
        return;
    for (;;) {
        const qint64 now = clock_.elapsed();
        ModuleState *module = nextDue();
        if (module->dueMs > now) {
            wake_.start(int(module->dueMs - now));
            return;
        }
        module->turn = ++turns_;
        if (module->online == ModuleState::Online::No && module->skips > 0) {
            // Its round passes unasked; with interval 0 the others have their turn first.
            --module->skips;
            module->dueMs += module->config.intervalMs;
            module->dueMs = qMax(module->dueMs, now);
            continue;
        }
        startRound(int(module - modules_.data()));
        return;
    }
}

void LinePoller::startRound(int module)
{
    current_ = module;
    channelIndex_ = 0;
    roundDueMs_ = modules_[module].dueMs;
    ask();
}

void LinePoller::ask()
{
    const ModuleState &module = modules_[current_];
    const ModuleConfig &c = module.config;
    // An offline module gets a single try, so asking it costs the line one timeout.
    exchanger_.setRetries(module.online == ModuleState::Online::No ? 0 : config_.retries);
    const QByteArray request = acquisition::registerReadRequest(
        quint8(c.address), quint8(c.function), quint8(c.start), quint8(c.count), quint8(c.channels[channelIndex_]));
    ++stats_.requests;
    exchanger_.start(rtu::RequestKind::RegisterRead, request);
}

void LinePoller::onFinished(const rtu::ExchangeRecord &outcome)
{
    stats_.retries += qMax(0, outcome.attempts - 1);
    if (outcome.portLost) {
        onPortLost();
        return;
    }
    const auto readings = outcome.ok() ? readingsOf(outcome) : std::nullopt;
    if (readings) {
        ++stats_.good;
        modules_[current_].lastGood = wallTimeOf(outcome.lastByteUs);
        setOnline(current_, true);
        emit readingsTaken(current_, TakenReadings{*readings, modules_[current_].lastGood});
    } else if (outcome.verdict == rtu::ReplyVerdict::Missing) {
        ++stats_.missing;
    } else {
        ++stats_.bad;
    }
    // A channel without a good reply after every attempt, none or a bad one, ends the round as
    // a silent module's: its other channels would only cost the line as much again. An
    // exception is the module's own answer (a channel it lacks), and the round goes on.
    const bool failed = !readings && outcome.verdict != rtu::ReplyVerdict::Exception;
    if (failed) // a reply that passed its frame checks but not the readings' is one that does not match
        roundFault_ = outcome.verdict == rtu::ReplyVerdict::Good ? rtu::ReplyVerdict::Mismatch : outcome.verdict;
    if (stopping_) {
        emit stopped();
        return;
    }
    if (!failed && ++channelIndex_ < modules_[current_].config.channels.size()) {
        ask();
        return;
    }
    endRound(!failed);
}

void LinePoller::endRound(bool answered)
{
    emit roundEnded(current_);
    ModuleState &module = modules_[current_];
    const qint64 now = clock_.elapsed();
    const int interval = module.config.intervalMs;
    if (!answered) {
        setOnline(current_, false);
        module.skips = OfflineSkips;
    }
    module.dueMs = roundDueMs_ + interval;
    if (module.dueMs < now) {
        // The next round starts at once, and the ones after keep their period from there.
        if (interval > 0 && answered)
            ++stats_.overruns;
        module.dueMs = now;
    }
    current_ = -1;
    schedule();
}

void LinePoller::setOnline(int index, bool online)
{
    ModuleState &module = modules_[index];
    const auto state = online ? ModuleState::Online::Yes : ModuleState::Online::No;
    if (module.online == state)
        return;
    const bool wasKnown = module.online != ModuleState::Online::Unknown;
    module.online = state;
    if (wasKnown || !online)
        say(QStringLiteral("line %1: module %2 %3").arg(config_.name).arg(module.config.address).arg(onlineText(online)));
    emit onlineChanged(index);
}

QString LinePoller::onlineText(bool online) const
{
    if (online)
        return QStringLiteral("answers again");
    if (current_ < 0 || roundFault_ == rtu::ReplyVerdict::Missing)
        return QStringLiteral("does not answer: offline");
    return QStringLiteral("gives no good reply (%1): offline").arg(rtu::verdictName(roundFault_));
}

void LinePoller::onPortLost()
{
    ++stats_.portLosses;
    current_ = -1;
    port_.close();
    for (int i = 0; i < modules_.size(); ++i)
        setOnline(i, false);
    if (stopping_) {
        emit stopped();
        return;
    }
    waitingForPort_ = true;
    reopen_.start(ReopenMs);
}

} // namespace service
