// SPDX-License-Identifier: GPL-3.0-or-later
#include "service.h"

#include "sinks.h"

#include <numeric>

namespace service {

namespace {

// Time for the exchanges in flight and the outputs' last words before the service ends anyway.
constexpr int StopWaitMs = 8000;

} // namespace

// The members are set in the order the header declares them, config_ before sinks_, so makeSinks()
// reads the filled member and not the parameter that was moved from.
Service::Service(Config config, QObject *parent)
    : QObject(parent), config_(std::move(config)), sinks_(makeSinks(config_))
{
    qRegisterMetaType<TakenReadings>();
    stopTimer_.setSingleShot(true);
    connect(&stopTimer_, &QTimer::timeout, this, &Service::finish);
    for (const LineConfig &lineConfig : config_.lines)
        lines_.push_back(std::make_unique<LinePoller>(lineConfig));
    // The index l is captured by value and is what the sinks get as line; it matches the Lines
    // that start() builds from the same vector.
    for (int l = 0; l < int(lines_.size()); ++l) {
        LinePoller *poller = lines_[size_t(l)].get();
        connect(poller, &LinePoller::readingsTaken, this, [this, l](int module, const TakenReadings &taken) {
            for (const auto &sink : sinks_)
                sink->take(l, module, taken);
        });
        connect(poller, &LinePoller::roundEnded, this, [this, l](int module) {
            for (const auto &sink : sinks_)
                sink->roundEnded(l, module);
        });
        connect(poller, &LinePoller::onlineChanged, this, [this, l](int module) {
            for (const auto &sink : sinks_)
                sink->moduleChanged(l, module);
        });
        connect(poller, &LinePoller::stopped, this, &Service::lineStopped);
    }
    for (const auto &sink : sinks_)
        connect(sink.get(), &Sink::stopped, this, &Service::sinkStopped);
}

Service::~Service() = default;

bool Service::start(QString *why)
{
    Lines lines;
    for (const auto &poller : lines_)
        lines.push_back(poller.get());
    QStringList outputs;
    // Sinks start before any poller, so each is ready when the first readings arrive. The first
    // one that fails ends the start with no line polled.
    for (const auto &sink : sinks_) {
        if (!sink->start(lines, why))
            return false;
        outputs.append(sink->describe());
    }
    linesRunning_ = int(lines_.size());
    for (const auto &poller : lines_)
        poller->start();
    say(QStringLiteral("%1 lines, %2 modules; %3")
            .arg(lines_.size())
            .arg(std::accumulate(config_.lines.cbegin(), config_.lines.cend(), 0,
                                 [](int n, const LineConfig &l) { return n + int(l.modules.size()); }))
            .arg(outputs.isEmpty() ? QStringLiteral("no output") : outputs.join(QStringLiteral(", "))));
    return true;
}

void Service::reopenLog()
{
    for (const auto &sink : sinks_)
        sink->reopen();
}

void Service::stop()
{
    if (stopping_)
        return;
    stopping_ = true;
    // Both the count and the timer are set before the pollers are told, so they hold even if a
    // poller reports its end from inside stop().
    sinksRunning_ = int(sinks_.size());
    stopTimer_.start(StopWaitMs);
    for (const auto &poller : lines_)
        poller->stop();
}

void Service::lineStopped()
{
    // With two lines the first end takes the count to 1 and returns; the second takes it to 0 and
    // lets the sinks stop, after the last readings.
    if (--linesRunning_ > 0)
        return;
    // Without sinks no sinkStopped() would ever come to finish the stop.
    if (sinks_.empty())
        finish();
    for (const auto &sink : sinks_)
        sink->stop();
}

void Service::sinkStopped()
{
    if (--sinksRunning_ == 0)
        finish();
}

void Service::finish()
{
    // Both the last sink and the timer lead here. The first to arrive clears stopping_, so a later
    // one returns and stopped() is not emitted twice for one stop.
    if (!stopping_)
        return;
    stopTimer_.stop();
    // A count above zero means the timer ended the wait before every sink had reported.
    if (sinksRunning_ > 0)
        say(QStringLiteral("stopping without the broker's goodbye"));
    stopping_ = false;
    emit stopped();
}

} // namespace service
