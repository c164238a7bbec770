// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the readings of the lines go. Each output of the service (the readings log, MQTT JSON,
// Sparkplug B, the Prometheus endpoint) is one sink: started before the lines, given every
// checked round, told when a module comes or goes, and stopped once the lines have ended. A
// sink keeps whatever it needs itself, so adding one touches no other.

#include "linepoller.h"

#include <QObject>
#include <QString>

#include <vector>

namespace service {

class MetricText;

// Every line of the service in the order of the file, for the life of the service.
using Lines = std::vector<const LinePoller *>;

class Sink : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // What it is, for the start message: "readings log /var/log/qt6400d".
    virtual QString describe() const = 0;
    // False, with why, when it cannot work at all; the service does not start then.
    virtual bool start(const Lines &lines, QString *why) = 0;
    // One good reply of module (an index into the line's modules) of line (an index into lines).
    virtual void take(int line, int module, const TakenReadings &taken) = 0;
    // Every channel of the module's round asked, or the round cut short by one that failed.
    virtual void roundEnded(int line, int module) { Q_UNUSED(line) Q_UNUSED(module) }
    // The module's online state changed (ModuleState::online).
    virtual void moduleChanged(int line, int module) { Q_UNUSED(line) Q_UNUSED(module) }
    // The files it writes are opened afresh (SIGHUP, after a rotation).
    virtual void reopen() {}
    // The lines have ended: its last word out, then stopped(), at once by default.
    virtual void stop();
    // Its own figures in a scrape: a queue, what it dropped.
    virtual void addMetrics(MetricText &out) const { Q_UNUSED(out) }

signals:
    void stopped();
};

} // namespace service
