// SPDX-License-Identifier: GPL-3.0-or-later
#include "mscomm/formtimer.h"

namespace rtu {

FormTimer::FormTimer(const QString &name, QObject *parent, int interval, bool enabled)
    : QObject(parent), enabled_(enabled), interval_(interval)
{
    setObjectName(name);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &FormTimer::Timer);
    apply();
}

void FormTimer::setEnabled(bool enabled)
{
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    apply();
}

void FormTimer::setInterval(int ms)
{
    interval_ = ms < 0 ? 0 : ms;
    apply();
}

void FormTimer::apply()
{
    if (enabled_ && interval_ > 0)
        timer_.start(interval_);
    else
        timer_.stop();
}

} // namespace rtu
