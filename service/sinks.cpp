// SPDX-License-Identifier: GPL-3.0-or-later
#include "sinks.h"

#include "mqttjsonsink.h"
#include "prometheussink.h"
#include "readinglogsink.h"
#include "sparkplugsink.h"

namespace service {

// Builds the sinks a configuration enables and supplies the default way for a sink to end. The
// Prometheus sink is made last, because it is handed the sinks built before it and asks them for
// their figures.
void Sink::stop()
{
    // Queued, so stopped() comes from the event loop after stop() has returned, not in the middle
    // of the caller's loop over the sinks.
    QMetaObject::invokeMethod(this, &Sink::stopped, Qt::QueuedConnection);
}

std::vector<std::unique_ptr<Sink>> makeSinks(const Config &config)
{
    std::vector<std::unique_ptr<Sink>> sinks;
    if (config.mqtt.json)
        sinks.push_back(std::make_unique<MqttJsonSink>(config.mqtt, !config.log.folder.isEmpty()));
    if (config.sparkplug.enabled)
        sinks.push_back(std::make_unique<SparkplugSink>(config.mqtt, config.sparkplug));
    if (!config.log.folder.isEmpty())
        sinks.push_back(std::make_unique<ReadingLogSink>(config.log));
    if (!config.prometheus.host.isEmpty()) {
        // The others' figures on its page; it outlives none of them (the service ends them together).
        std::vector<const Sink *> others;
        // The pointers are to the sinks themselves, not to the vector's slots, so they stay good
        // when the vector grows or is returned.
        for (const auto &sink : sinks)
            others.push_back(sink.get());
        sinks.push_back(std::make_unique<PrometheusSink>(config.prometheus, [others](MetricText &out) {
            for (const Sink *sink : others)
                sink->addMetrics(out);
        }));
    }
    return sinks;
}

} // namespace service
