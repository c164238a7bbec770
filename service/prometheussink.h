// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The readings as a Prometheus scrape endpoint (/metrics): every sensor's latest temperature,
// when it was taken, whether each module answers, and each line's exchange counters, with
// whatever figures the other outputs add (their queues and drops). A module that went offline
// has no temperatures until it answers again: its last values are no reading of now.

#include "config.h"
#include "metricsserver.h"
#include "sink.h"

#include <QDateTime>
#include <QList>

#include <functional>
#include <map>

namespace service {

class PrometheusSink : public Sink {
    Q_OBJECT
public:
    // others: the figures of the other outputs, added to every page.
    PrometheusSink(const PrometheusConfig &config, std::function<void(MetricText &)> others, QObject *parent = nullptr);

    QString describe() const override;
    bool start(const Lines &lines, QString *why) override;
    void take(int line, int module, const TakenReadings &taken) override;
    void moduleChanged(int line, int module) override;
    void stop() override;

    // The page as a scrape gets it.
    QByteArray page() const;
    quint16 port() const { return server_.port(); }

private:
    struct Channel {
        int start = 0;
        QList<quint16> raw;
        QDateTime time;
    };
    using Channels = std::map<int, Channel>; // by channel number

    void writeTemperatures(MetricText &out) const;
    void writeTimes(MetricText &out) const;
    void writeModules(MetricText &out) const;
    void writeLines(MetricText &out) const;

    PrometheusConfig config_;
    std::function<void(MetricText &)> others_;
    MetricsServer server_;
    Lines lines_;
    std::vector<std::vector<Channels>> readings_; // [line][module]
};

} // namespace service
