// SPDX-License-Identifier: GPL-3.0-or-later
#include "sparkplugsink.h"

#include "metrictext.h"
#include "sparkplug.pb.h"

#include "acquisition/readingcheck.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

namespace service {

namespace {

namespace pb = qt6400::sparkplug;

// Turns readings into Sparkplug B messages. take() only stores the newest value of each sensor;
// the end of a round, a module's change of state and the publisher's signals decide when something
// is sent. start() lays out the devices and their aliases once, and births and data messages rely
// on that layout. live_ is the gate for the node: birth() opens it, and a connection change, an
// offline primary host or stop() closes it. Each device has a gate of its own, born, which opens
// only while the node's is open.
const QByteArray Namespace = QByteArrayLiteral("spBv1.0");
const char RebirthMetric[] = "Node Control/Rebirth";

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

QByteArray bytesOf(const pb::Payload &payload)
{
    QByteArray out(qsizetype(payload.ByteSizeLong()), Qt::Uninitialized);
    payload.SerializeToArray(out.data(), int(out.size()));
    return out;
}

// The raw value is a signed number of hundredths carried in 16 unsigned bits: 2350 becomes 23.5,
// and 65336 is read as -200 and becomes -2.0. An absent sensor is sent as null but keeps its type.
void setTemperature(pb::Payload::Metric *metric, quint16 raw)
{
    metric->set_datatype(pb::Float);
    if (raw == acquisition::AbsentSensor)
        metric->set_is_null(true);
    else
        metric->set_float_value(float(qint16(raw)) / 100.0f);
}

} // namespace

SparkplugSink::SparkplugSink(const MqttConfig &mqtt, const SparkplugConfig &config, QObject *parent)
    : Sink(parent), mqtt_(mqtt), config_(config), publisher_([&] {
          MqttConfig own = mqtt;
          // A broker drops an existing connection when another client arrives with the same id, so
          // this one must differ from the plain client id.
          own.clientId = mqtt.clientId + QStringLiteral("-sparkplug");
          own.persistFolder.clear();
          return own;
      }())
{
    connect(&publisher_, &Publisher::connectedChanged, this, &SparkplugSink::onConnected);
    connect(&publisher_, &Publisher::messageArrived, this, &SparkplugSink::onMessage);
    // The publisher's end is this sink's end, which is why stop() here does not call Sink::stop().
    connect(&publisher_, &Publisher::stopped, this, &Sink::stopped);
}

SparkplugSink::~SparkplugSink() = default;

QString SparkplugSink::deviceId(const QString &line, const ModuleConfig &module)
{
    // A slash separates topic levels and + and # are wildcards, so a name with one of them cannot
    // be part of a topic. Module "Hall/2" at address 5 of line "north" becomes "north-5"; an empty
    // name falls back the same way.
    static const QRegularExpression valid(QStringLiteral("^[^/+#\\x00-\\x1f\\x7f]+$"));
    if (valid.match(module.name).hasMatch())
        return module.name;
    return QStringLiteral("%1-%2").arg(line).arg(module.address);
}

QString SparkplugSink::describe() const
{
    return QStringLiteral("Sparkplug B %1 on %2").arg(QString::fromUtf8(topic("NBIRTH")), mqtt_.url);
}

QByteArray SparkplugSink::topic(QByteArrayView type, const QByteArray &device) const
{
    QByteArray t = Namespace + '/' + config_.groupId.toUtf8() + '/' + type.toByteArray() + '/' + config_.edgeNodeId.toUtf8();
    return device.isEmpty() ? t : t + '/' + device;
}

// Every sensor of every module a metric, its alias unique over the node.
bool SparkplugSink::start(const Lines &lines, QString *why)
{
    lines_ = lines;
    quint64 alias = 1;
    QSet<QByteArray> ids;
    for (int l = 0; l < int(lines.size()); ++l) {
        deviceIndex_.emplace_back();
        for (int m = 0; m < lines[size_t(l)]->modules().size(); ++m) {
            const ModuleConfig &module = lines[size_t(l)]->modules()[m].config;
            Device device;
            device.id = deviceId(lines[size_t(l)]->config().name, module).toUtf8();
            // Two modules of one name would be one device to the host.
            if (ids.contains(device.id))
                device.id = QStringLiteral("%1-%2").arg(lines[size_t(l)]->config().name).arg(module.address).toUtf8();
            ids.insert(device.id);
            device.line = l;
            device.module = m;
            device.firstAlias = alias;
            for (int channel : module.channels) {
                // The sensors of all channels lie in one list, count entries a channel. With count
                // 8, the second channel starts at index 8.
                device.channelStart[channel] = device.sensors.size();
                for (int k = 0; k < module.count; ++k)
                    device.sensors.push_back({channel, module.start + k});
            }
            // Aliases run on from device to device: with 16 sensors each, the first has 1 to 16
            // and the second 17 to 32.
            alias += device.sensors.size();
            deviceIndex_.back().push_back(int(devices_.size()));
            devices_.push_back(std::move(device));
        }
    }
    // The will is made by a call back to nextDeath() and not given as fixed bytes, because its
    // bdSeq must change with the connection.
    publisher_.setFreshSessions(topic("NDEATH"), [this] { return nextDeath(); });
    publisher_.listen(topic("NCMD"));
    if (!config_.primaryHost.isEmpty())
        publisher_.listen(Namespace + "/STATE/" + config_.primaryHost.toUtf8());
    return publisher_.start(topic("NDEATH"), {}, why);
}

// Each connection has a bdSeq of its own, in its will and in the birth that follows.
QByteArray SparkplugSink::nextDeath()
{
    // The number runs 0 to 255 and then starts at 0 again. It stays in bdSeq_ so that birth() and
    // deathPayload() repeat the one in the will.
    bdSeq_ = quint64(connects_++ % 256);
    return deathPayload();
}

QByteArray SparkplugSink::deathPayload() const
{
    pb::Payload payload;
    payload.set_timestamp(quint64(nowMs()));
    pb::Payload::Metric *metric = payload.add_metrics();
    metric->set_name("bdSeq");
    metric->set_datatype(pb::Int64);
    metric->set_long_value(bdSeq_);
    return bytesOf(payload);
}

quint64 SparkplugSink::nextSeq()
{
    const quint64 seq = seq_;
    // The value before the step is returned, so 255 is followed by 0. Call this only for a message
    // that is really sent, or the host sees a gap.
    seq_ = (seq_ + 1) % 256;
    return seq;
}

void SparkplugSink::send(const QByteArray &topic, const QByteArray &payload)
{
    publisher_.publish(topic, payload, 0, false);
}

void SparkplugSink::onConnected(bool connected)
{
    // Runs on both connect and disconnect: nothing born on the old connection counts on the new
    // one. With a primary host set, the birth waits for onState().
    live_ = false;
    for (Device &device : devices_)
        device.born = false;
    // Back to -1, so the first STATE on a new connection is not measured against one from the
    // last.
    hostStateMs_ = -1;
    if (connected && config_.primaryHost.isEmpty())
        birth();
}

void SparkplugSink::onMessage(const QByteArray &topic, const QByteArray &payload)
{
    // A rebirth request or STATE that arrives during the stop must not bring the node back after
    // its death message.
    if (stopping_)
        return;
    if (topic == Namespace + "/STATE/" + config_.primaryHost.toUtf8()) {
        onState(payload);
        return;
    }
    if (topic != this->topic("NCMD"))
        return;
    pb::Payload command;
    if (!command.ParseFromArray(payload.constData(), int(payload.size())))
        return;
    for (const pb::Payload::Metric &metric : command.metrics()) {
        // Without live_ the request is ignored, so a command cannot cause a birth while the
        // primary host is offline.
        if (metric.name() == RebirthMetric && metric.has_boolean_value() && metric.boolean_value() && live_) {
            say(QStringLiteral("sparkplug: rebirth asked"));
            birth();
            return;
        }
    }
}

// The primary host's {"online":..., "timestamp":...}: an older one than already taken is stale.
void SparkplugSink::onState(const QByteArray &payload)
{
    const QJsonObject state = QJsonDocument::fromJson(payload).object();
    // A missing timestamp counts as -1: it is accepted as the first STATE of a connection and
    // refused once one with a real time has been taken.
    const qint64 timestamp = qint64(state.value(QStringLiteral("timestamp")).toDouble(-1));
    if (!state.value(QStringLiteral("online")).isBool() || timestamp < hostStateMs_)
        return;
    hostStateMs_ = timestamp;
    const bool online = state.value(QStringLiteral("online")).toBool();
    // The check of live_ keeps a repeated online message from causing another birth.
    if (online && !live_ && publisher_.isConnected()) {
        say(QStringLiteral("sparkplug: primary host %1 is online").arg(config_.primaryHost));
        birth();
    } else if (!online && live_) {
        say(QStringLiteral("sparkplug: primary host %1 is offline; the session ends").arg(config_.primaryHost));
        // The death goes out before the reconnect, while bdSeq_ is still that of the birth it
        // ends; the next connection gets a new number.
        send(topic("NDEATH"), deathPayload());
        live_ = false;
        publisher_.reconnect();
    }
}

void SparkplugSink::birth()
{
    // The node birth must carry seq 0, and the device births below count on from it.
    seq_ = 0;
    pb::Payload payload;
    const qint64 now = nowMs();
    payload.set_timestamp(quint64(now));
    payload.set_seq(nextSeq());
    pb::Payload::Metric *bdSeq = payload.add_metrics();
    bdSeq->set_name("bdSeq");
    bdSeq->set_timestamp(quint64(now));
    bdSeq->set_datatype(pb::Int64);
    bdSeq->set_long_value(bdSeq_);
    pb::Payload::Metric *rebirth = payload.add_metrics();
    rebirth->set_name(RebirthMetric);
    rebirth->set_timestamp(quint64(now));
    rebirth->set_datatype(pb::Boolean);
    rebirth->set_boolean_value(false);
    send(topic("NBIRTH"), bytesOf(payload));
    live_ = true;
    ++births_;
    for (Device &device : devices_) {
        // Cleared for every device, since a node birth voids the earlier device births. A module
        // not online now is born later, in roundEnded().
        device.born = false;
        if (lines_[size_t(device.line)]->modules()[device.module].online == ModuleState::Online::Yes)
            deviceBirth(device);
    }
}

void SparkplugSink::deviceBirth(Device &device)
{
    pb::Payload payload;
    const qint64 now = nowMs();
    payload.set_timestamp(quint64(now));
    payload.set_seq(nextSeq());
    for (size_t i = 0; i < device.sensors.size(); ++i) {
        Sensor &sensor = device.sensors[i];
        pb::Payload::Metric *metric = payload.add_metrics();
        metric->set_name(QStringLiteral("channel %1/sensor %2").arg(sensor.channel).arg(sensor.position).toStdString());
        metric->set_alias(device.firstAlias + i);
        metric->set_timestamp(quint64(sensor.known ? sensor.timeMs : now));
        // A birth lists all sensors, read or not. One not read yet goes out as null with the
        // present time.
        setTemperature(metric, sensor.known ? sensor.raw : acquisition::AbsentSensor);
        pb::Payload::PropertySet *properties = metric->mutable_properties();
        properties->add_keys("engUnit");
        pb::Payload::PropertyValue *unit = properties->add_values();
        unit->set_type(pb::String);
        unit->set_string_value("°C");
        sensor.sent = true;
        // Records what was really sent. A sensor sent as null therefore differs from its first
        // real value, which then goes out with the next data message.
        sensor.sentRaw = sensor.known ? sensor.raw : acquisition::AbsentSensor;
    }
    send(topic("DBIRTH", device.id), bytesOf(payload));
    device.born = true;
}

// Report by exception: only the sensors whose value changed, one message a module's round.
void SparkplugSink::deviceData(Device &device)
{
    pb::Payload payload;
    for (size_t i = 0; i < device.sensors.size(); ++i) {
        Sensor &sensor = device.sensors[i];
        // Compared with the value last sent, not last read: 2350 after 2350 is left out, 2351 is
        // sent.
        if (!sensor.known || (sensor.sent && sensor.sentRaw == sensor.raw))
            continue;
        pb::Payload::Metric *metric = payload.add_metrics();
        metric->set_alias(device.firstAlias + i);
        metric->set_timestamp(quint64(sensor.timeMs));
        setTemperature(metric, sensor.raw);
        sensor.sent = true;
        sensor.sentRaw = sensor.raw;
    }
    // Leaving before nextSeq() keeps a round without changes from using up a number.
    if (payload.metrics_size() == 0)
        return;
    payload.set_timestamp(quint64(nowMs()));
    payload.set_seq(nextSeq());
    send(topic("DDATA", device.id), bytesOf(payload));
}

void SparkplugSink::deviceDeath(Device &device)
{
    pb::Payload payload;
    payload.set_timestamp(quint64(nowMs()));
    payload.set_seq(nextSeq());
    send(topic("DDEATH", device.id), bytesOf(payload));
    // With born cleared, the next full round of the module sends a new device birth instead of
    // data.
    device.born = false;
}

SparkplugSink::Device *SparkplugSink::deviceOf(int line, int module)
{
    // The pointer stays valid because devices_ grows only in start().
    return &devices_[size_t(deviceIndex_[size_t(line)][size_t(module)])];
}

// Stores values even while the node is not live, so that the next birth carries the newest ones.
// Nothing is sent from here.
void SparkplugSink::take(int line, int module, const TakenReadings &taken)
{
    Device &device = *deviceOf(line, module);
    const acquisition::ChannelReadings &r = taken.readings;
    const auto first = device.channelStart.find(r.channel);
    if (first == device.channelStart.end())
        return;
    const int start = lines_[size_t(line)]->modules()[module].config.start;
    const qint64 timeMs = taken.time.toMSecsSinceEpoch();
    for (int k = 0; k < r.raw.size(); ++k) {
        if (r.sensor(k) < start)
            continue;
        // With start 5 and the channel's first sensor at index 8, sensor 7 lands at 8 + 2 = 10.
        const size_t i = first->second + size_t(r.sensor(k) - start);
        // A reply may hold more sensors than are configured. With count 4, a fifth one would land
        // on the next channel's first entry; the channel check catches that, and the size check
        // catches it on the last channel.
        if (i >= device.sensors.size() || device.sensors[i].channel != r.channel)
            continue;
        Sensor &sensor = device.sensors[i];
        sensor.raw = r.raw[k];
        sensor.known = true;
        sensor.timeMs = timeMs;
    }
}

// A module is born with the whole of its first round, and its data go a round at a time.
void SparkplugSink::roundEnded(int line, int module)
{
    Device &device = *deviceOf(line, module);
    if (!live_ || lines_[size_t(line)]->modules()[module].online != ModuleState::Online::Yes)
        return;
    if (!device.born)
        deviceBirth(device);
    else
        deviceData(device);
}

void SparkplugSink::moduleChanged(int line, int module)
{
    Device &device = *deviceOf(line, module);
    // Only the going is handled here; a module that comes back waits for roundEnded(). One never
    // born on this session needs no death.
    if (live_ && device.born && lines_[size_t(line)]->modules()[module].online != ModuleState::Online::Yes)
        deviceDeath(device);
}

void SparkplugSink::stop()
{
    stopping_ = true;
    // Closes the gate before the last message, which goes to the publisher together with the order
    // to stop.
    live_ = false;
    publisher_.stop(topic("NDEATH"), deathPayload());
}

void SparkplugSink::addMetrics(MetricText &out) const
{
    out.family("qt6400_sparkplug_connected", "gauge", "1 while the Sparkplug edge node is connected and born.");
    // Also 0 while connected but still waiting for the primary host.
    out.sample("qt6400_sparkplug_connected", {}, live_ ? 1 : 0);
    out.family("qt6400_sparkplug_births_total", "counter", "Node births of the Sparkplug edge node: connections and rebirths.");
    out.sample("qt6400_sparkplug_births_total", {}, births_);
}

} // namespace service
