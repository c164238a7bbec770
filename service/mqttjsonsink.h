// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The readings as JSON on the broker: one retained topic a sensor, <topic>/<line>/<address>/
// <channel>/<sensor>, with {"time":"...","raw":2525,"value":25.25} (null for an absent sensor),
// or with payload = "module" one a module's round, <topic>/<line>/<address>/readings;
// every module's status and the service's own kept retained, the service's offline as its last
// will; with discovery, Home Assistant's records.

#include "config.h"
#include "publisher.h"
#include "sink.h"

#include <QSet>
#include <QTimer>

#include <vector>

namespace service {

class MqttJsonSink : public Sink {
    Q_OBJECT
public:
    static constexpr int StatusMs = 10 * 1000;

    // logged: a readings log keeps every reading, so what misses the broker is not lost.
    MqttJsonSink(const MqttConfig &config, bool logged, QObject *parent = nullptr);

    QString describe() const override;
    bool start(const Lines &lines, QString *why) override;
    void take(int line, int module, const TakenReadings &taken) override;
    void roundEnded(int line, int module) override;
    void moduleChanged(int line, int module) override;
    void stop() override;
    void addMetrics(MetricText &out) const override;

    // The payload of a reading: {"time":"...","raw":2525,"value":25.25}, null for an absent sensor.
    static QByteArray readingPayload(const QByteArray &timeText, quint16 raw);
    // The payload of a module's round, its channels in the order read:
    // {"address":1,"sensors":[{"channel":1,"raw":2525,"sensor":1,"value":25.25},...],"time":"..."},
    // the time the round's last reply's.
    static QByteArray roundPayload(const std::vector<TakenReadings> &round);

private:
    void publishReadings(int line, int module, const TakenReadings &taken);
    void announce(int line, int module, const acquisition::ChannelReadings &readings, int k);
    QByteArray discoveryRecord(int line, int module, const acquisition::ChannelReadings &readings, int k,
                               const QString &id) const;
    void publishModuleStatus(int line, int module, bool stopping = false);
    void onMessage(const QByteArray &topic, const QByteArray &payload);
    void publishStatus();
    QByteArray statusPayload(bool online) const;
    QByteArray statusTopic() const;

    MqttConfig config_;
    bool logged_ = false;
    Publisher publisher_;
    Lines lines_;
    std::vector<QByteArray> topics_; // <topic>/<line>, by line
    QSet<QByteArray> announced_;     // sensors whose discovery record is out
    std::vector<std::vector<std::vector<TakenReadings>>> rounds_; // with module payloads: [line][module] so far
    QTimer statusTimer_;
    bool stopping_ = false;
};

} // namespace service
