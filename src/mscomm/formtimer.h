// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A window timer with an Enabled flag and an Interval in milliseconds: it ticks only while it
// is enabled and its interval is above 0 (a QTimer of interval 0 would fire continuously).

#include <QObject>
#include <QTimer>

namespace rtu {

class FormTimer : public QObject {
    Q_OBJECT
public:
    explicit FormTimer(const QString &name, QObject *parent = nullptr, int interval = 0,
                       bool enabled = false);

    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    int interval() const { return interval_; }
    // Setting the interval starts the period anew, as on the original form timers.
    void setInterval(int ms);
    bool isTicking() const { return timer_.isActive(); }

signals:
    void Timer();

private:
    void apply();

    QTimer timer_;
    bool enabled_ = false;
    int interval_ = 0;
};

} // namespace rtu
