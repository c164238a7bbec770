// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The readings as a Sparkplug B 3.0 edge node on the [mqtt] broker, over a connection of its
// own (client id <client_id>-sparkplug), since its will is the node's death certificate:
//   spBv1.0/<group>/NBIRTH/<node>          at every connection: bdSeq, Node Control/Rebirth
//   spBv1.0/<group>/NDEATH/<node>          the will, with the same bdSeq; also said at a stop
//   spBv1.0/<group>/DBIRTH/<node>/<device> a module that answers: every sensor a Float metric
//                                          "channel N/sensor M" with its alias and °C
//   spBv1.0/<group>/DDATA/<node>/<device>  what changed in a module's round, by alias, with
//                                          each reply's time
//   spBv1.0/<group>/DDEATH/<node>/<device> a module that stopped answering
// One device a module, named by its name (unless another module has it) or <line>-<address>.
// seq runs 0 to 255 over every message but the death. An NCMD Node Control/Rebirth gets new
// births. With a primary host, nothing is born before its STATE says online, and its offline
// ends the session.

#include "config.h"
#include "publisher.h"
#include "sink.h"

#include <QDateTime>

#include <map>
#include <vector>

namespace service {

class SparkplugSink : public Sink {
    Q_OBJECT
public:
    SparkplugSink(const MqttConfig &mqtt, const SparkplugConfig &config, QObject *parent = nullptr);
    ~SparkplugSink() override;

    QString describe() const override;
    bool start(const Lines &lines, QString *why) override;
    void take(int line, int module, const TakenReadings &taken) override;
    void roundEnded(int line, int module) override;
    void moduleChanged(int line, int module) override;
    void stop() override;
    void addMetrics(MetricText &out) const override;

    // The id a module goes by: its name where that is a valid Sparkplug id, else <line>-<address>.
    static QString deviceId(const QString &line, const ModuleConfig &module);

private:
    struct Sensor {
        int channel = 0;
        int position = 0;
        quint16 raw = 0xFFFF;
        bool known = false;     // read since the start
        bool sent = false;      // its value is the one the host has
        quint16 sentRaw = 0xFFFF;
        qint64 timeMs = 0;
    };
    struct Device {
        QByteArray id;
        int line = 0;
        int module = 0;
        std::vector<Sensor> sensors;
        std::map<int, size_t> channelStart; // channel -> index of its first sensor
        quint64 firstAlias = 0;
        bool born = false;
    };

    QByteArray topic(QByteArrayView type, const QByteArray &device = {}) const;
    QByteArray deathPayload() const;
    QByteArray nextDeath();
    void onConnected(bool connected);
    void onMessage(const QByteArray &topic, const QByteArray &payload);
    void onState(const QByteArray &payload);
    void birth();
    void deviceBirth(Device &device);
    void deviceData(Device &device);
    void deviceDeath(Device &device);
    void send(const QByteArray &topic, const QByteArray &payload);
    quint64 nextSeq();
    Device *deviceOf(int line, int module);

    MqttConfig mqtt_;
    SparkplugConfig config_;
    Publisher publisher_;
    Lines lines_;
    std::vector<Device> devices_;
    std::vector<std::vector<int>> deviceIndex_; // [line][module] -> devices_
    quint64 bdSeq_ = 0;
    qint64 connects_ = 0;
    quint64 seq_ = 0;
    bool live_ = false;          // births out on this connection
    qint64 hostStateMs_ = -1;    // the newest STATE timestamp taken
    qint64 births_ = 0;
    bool stopping_ = false;
};

} // namespace service
