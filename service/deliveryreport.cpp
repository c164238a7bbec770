// SPDX-License-Identifier: GPL-3.0-or-later
#include "deliveryreport.h"

#include "linepoller.h"

namespace service {

// Counts the readings that did not reach the broker and turns the counts into messages for say, so
// a burst makes a few lines and not hundreds. drop and lose raise running totals; reportDrops and
// reportLost say the difference between a total and the part already reported, then bring the two
// level. Two timers space these messages, and sayNow says what is pending without waiting for
// them. The broker's state is asked when drops are reported, not when they happen.
DeliveryReport::DeliveryReport(const MqttConfig &config, std::function<BrokerState()> state, QObject *parent)
    : QObject(parent), config_(config), state_(std::move(state))
{
    dropReport_.setSingleShot(true);
    dropReport_.setInterval(DropReportMs);
    connect(&dropReport_, &QTimer::timeout, this, &DeliveryReport::reportDrops);
    lostReport_.setSingleShot(true);
    lostReport_.setInterval(LostReportMs);
    connect(&lostReport_, &QTimer::timeout, this, &DeliveryReport::reportLost);
}

void DeliveryReport::drop()
{
    ++dropped_;
    // A drop after a quiet minute is said at once, later ones wait for the timer: one drop and
    // then 40 more within the minute give a message for 1 and another for 40 (41 in all).
    if (!dropReport_.isActive())
        reportDrops();
}

void DeliveryReport::lose(int readings)
{
    lost_ += readings;
    // A running timer is not restarted, or a steady trickle of losses would put the message off
    // again and again.
    if (!lostReport_.isActive())
        lostReport_.start();
}

void DeliveryReport::sayNow()
{
    reportDrops();
    reportLost();
}

void DeliveryReport::reportDrops()
{
    // With nothing new the timer is not started again, which is what lets the next drop be said at
    // once.
    if (dropped_ == droppedReported_)
        return;
    QString where;
    switch (state_()) {
    case BrokerState::NeverReached:
        where = QStringLiteral("the broker %1 has not been reached yet").arg(config_.url);
        break;
    case BrokerState::Away:
        where = QStringLiteral("the broker %1 is away").arg(config_.url);
        break;
    case BrokerState::Connected:
        where = QStringLiteral("while the broker %1 was away").arg(config_.url);
        break;
    }
    say(QStringLiteral("%1: %2 readings dropped, the oldest first, the queue of %3 being full (%4 in all)%5")
            .arg(where).arg(dropped_ - droppedReported_).arg(config_.queue).arg(dropped_).arg(logNote()));
    droppedReported_ = dropped_;
    dropReport_.start();
}

void DeliveryReport::reportLost()
{
    // sayNow can come here before the timer has run out; a later loss then starts a full wait of
    // its own.
    lostReport_.stop();
    if (lost_ == lostReported_)
        return;
    say(QStringLiteral("%1 readings in flight to the broker %2 were lost with the connection: the MQTT client "
                       "gave up on them (%3 in all)%4")
            .arg(lost_ - lostReported_).arg(config_.url).arg(lost_).arg(logNote()));
    lostReported_ = lost_;
}

void DeliveryReport::sayUnsent(qint64 readings)
{
    if (readings <= 0)
        return;
    say(QStringLiteral("stopping with %1 readings not sent to the broker %2%3")
            .arg(readings).arg(config_.url, logged_ ? QStringLiteral("; the readings log holds them")
                                                    : QStringLiteral(": they are lost, no readings log is kept")));
}

void DeliveryReport::sayKeptInFiles(qint64 readings)
{
    if (readings > 0)
        say(QStringLiteral("%1 readings not yet sent to the broker %2 wait in %3 for the next start")
                .arg(readings).arg(config_.url, config_.persistFolder));
}

QString DeliveryReport::logNote() const
{
    return logged_ ? QStringLiteral("; the readings log holds them") : QString();
}

} // namespace service
