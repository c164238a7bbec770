// SPDX-License-Identifier: GPL-3.0-or-later
#include "mqttjsonsink.h"

#include "acquisition/readingcheck.h"
#include "formats/isotime.h"
#include "formats/json.h"
#include "metrictext.h"

namespace service {

namespace {

// Turns readings and module states into JSON messages and hands them to one MQTT publisher. Each
// reply comes in through take and is either sent at once, a topic per sensor, or gathered until
// roundEnded sends the module's round as one message. States go out separately: on a timer, on
// each connection to the broker and when a module changes. With discovery on, a sensor's first
// real reading also sends the record that describes it to Home Assistant. Line and module indexes
// are positions in the list given to start, and the per-line tables follow the same order.
const QByteArray HomeAssistantStatus = QByteArrayLiteral("homeassistant/status");

// The members of every object below go in the order of their keys, as the service has always
// written them.
rtu::JsonObject &timeMember(rtu::JsonObject &object, QByteArrayView key, const QDateTime &time)
{
    // An invalid time, such as a QDateTime never set, is written as null rather than as an empty
    // text.
    return time.isValid() ? object.text(key, rtu::isoTimeText(time)) : object.null(key);
}

// The counters belong to the line, not to a module, so the modules of one line repeat the same
// figures in their statuses.
rtu::JsonObject statsObject(const LinePoller &poller)
{
    const LineStats &s = poller.stats();
    return rtu::JsonObject()
        .number("bad", s.bad)
        .number("good", s.good)
        .number("missing", s.missing)
        .number("overruns", s.overruns)
        .text("port", poller.config().port.toUtf8())
        .number("port_losses", s.portLosses)
        .boolean("port_open", poller.portOpen())
        .number("requests", s.requests)
        .number("retries", s.retries);
}

} // namespace

// config_ is declared before publisher_ in the class, so it is already filled when the publisher
// is built from it.
MqttJsonSink::MqttJsonSink(const MqttConfig &config, bool logged, QObject *parent)
    : Sink(parent), config_(config), logged_(logged), publisher_(config_)
{
    statusTimer_.setInterval(StatusMs);
    connect(&statusTimer_, &QTimer::timeout, this, &MqttJsonSink::publishStatus);
    // Also sent on each new connection, so that readers need not wait up to 10 seconds for the
    // timer.
    connect(&publisher_, &Publisher::connectedChanged, this, [this](bool connected) {
        if (connected)
            publishStatus();
    });
    connect(&publisher_, &Publisher::messageArrived, this, &MqttJsonSink::onMessage);
    // Signal to signal: this sink counts as stopped when its publisher does, not when stop()
    // returns.
    connect(&publisher_, &Publisher::stopped, this, &Sink::stopped);
}

QString MqttJsonSink::describe() const
{
    return QStringLiteral("broker %1").arg(config_.url);
}

// With topic qt6400 and client id plant this is qt6400/plant/status. The last will, the regular
// status and the discovery records all rely on this one text.
QByteArray MqttJsonSink::statusTopic() const
{
    return (config_.topic + '/' + config_.clientId + QStringLiteral("/status")).toUtf8();
}

QByteArray MqttJsonSink::statusPayload(bool online) const
{
    rtu::JsonObject status;
    status.number("dropped", publisher_.dropped()).number("lost", publisher_.lost()).boolean("online", online)
        .number("published", publisher_.published());
    return timeMember(status, "time", QDateTime::currentDateTime()).bytes();
}

bool MqttJsonSink::start(const Lines &lines, QString *why)
{
    // topics_ and rounds_ are appended to in the order of lines, so one line index fits all three.
    // Calling this twice would put them out of step.
    lines_ = lines;
    for (const LinePoller *poller : lines) {
        topics_.push_back((config_.topic + '/' + poller->config().name).toUtf8());
        rounds_.emplace_back(size_t(poller->modules().size()));
    }
    publisher_.setLogged(logged_);
    if (config_.discovery)
        publisher_.listen(HomeAssistantStatus);
    // The last will is fixed before the connection is made, so it says only that the service is
    // offline: counts or a time in it would be out of date when the broker sends it.
    if (!publisher_.start(statusTopic(), rtu::JsonObject().boolean("online", false).bytes(), why))
        return false;
    statusTimer_.start();
    // Every module's status at once, whether its port opens or not: what the broker still
    // holds from before is not the truth.
    publishStatus();
    return true;
}

namespace {

// Raw 2525 becomes the JSON number 25.25. An absent sensor's code is no temperature, so its value
// is null, while raw is still sent by the callers.
rtu::JsonObject &valueMember(rtu::JsonObject &object, quint16 raw)
{
    if (raw == acquisition::AbsentSensor)
        return object.null("value");
    return object.decimal("value", acquisition::valueText(raw).toLatin1());
}

} // namespace

QByteArray MqttJsonSink::readingPayload(const QByteArray &timeText, quint16 raw)
{
    rtu::JsonObject reading;
    reading.text("time", timeText).number("raw", raw);
    return valueMember(reading, raw).bytes();
}

// round must not be empty, as its first and last elements are read; roundEnded sees to that. The
// channels are flattened into one list: two replies of 8 sensors give 16 entries, each with its
// channel.
QByteArray MqttJsonSink::roundPayload(const std::vector<TakenReadings> &round)
{
    QList<rtu::JsonObject> sensors;
    for (const TakenReadings &taken : round) {
        const acquisition::ChannelReadings &r = taken.readings;
        for (int k = 0; k < r.raw.size(); ++k) {
            rtu::JsonObject sensor;
            sensor.number("channel", r.channel).number("raw", r.raw[k]).number("sensor", r.sensor(k));
            sensors.append(valueMember(sensor, r.raw[k]));
        }
    }
    return rtu::JsonObject()
        .number("address", round.front().readings.address)
        .objects("sensors", sensors)
        .text("time", rtu::isoTimeText(round.back().time))
        .bytes();
}

void MqttJsonSink::take(int line, int module, const TakenReadings &taken)
{
    // With a topic per sensor nothing is ever stored in rounds_, so roundEnded finds the round
    // empty and sends nothing.
    if (config_.payload == MqttConfig::Payload::Module)
        rounds_[size_t(line)][size_t(module)].push_back(taken);
    else
        publishReadings(line, module, taken);
}

// A round cut short by a silent channel still sends the channels it read.
void MqttJsonSink::roundEnded(int line, int module)
{
    std::vector<TakenReadings> &round = rounds_[size_t(line)][size_t(module)];
    if (round.empty())
        return;
    const QByteArray topic = topics_[size_t(line)] + '/' + QByteArray::number(round.front().readings.address) + "/readings";
    publisher_.publish(topic, roundPayload(round), config_.qos, true);
    // Without this the next round would be sent with this one's readings still in front.
    round.clear();
}

void MqttJsonSink::publishReadings(int line, int module, const TakenReadings &taken)
{
    const acquisition::ChannelReadings &r = taken.readings;
    const QByteArray timeText = rtu::isoTimeText(taken.time);
    // The address the module was configured at: a wildcard never reaches here.
    const QByteArray channelTopic = topics_[size_t(line)] + '/' + QByteArray::number(r.address) + '/'
        + QByteArray::number(r.channel) + '/';
    // On line l1 under topic qt6400, sensor 5 of channel 2 at address 3 goes to qt6400/l1/3/2/5.
    for (int k = 0; k < r.raw.size(); ++k) {
        publisher_.publish(channelTopic + QByteArray::number(r.sensor(k)), readingPayload(timeText, r.raw[k]),
                           config_.qos, true);
        // A sensor absent from the start is announced only once it gives a reading. This is the
        // one place that announces, so module payloads send no records: the records point at the
        // per-sensor topics, which are not published then.
        if (config_.discovery && r.raw[k] != acquisition::AbsentSensor)
            announce(line, module, r, k);
    }
}

// The ids join the client id and the line name, which may both hold _ and -, with /, which
// neither may hold: plant_x's line l1 and plant's line x_l1 stay apart.
void MqttJsonSink::announce(int line, int module, const acquisition::ChannelReadings &readings, int k)
{
    const QString lineName = lines_[size_t(line)]->config().name;
    const QString clientId = config_.clientId;
    const QString sensor = QStringLiteral("%1/%2/%3").arg(readings.address).arg(readings.channel).arg(readings.sensor(k));
    const QString id = clientId + QLatin1Char('/') + lineName + QLatin1Char('/') + sensor;
    // Called for each reading, but a sensor's record is built only once in a run. Sending it again
    // is left to the publisher, see onMessage.
    if (announced_.contains(id.toUtf8()))
        return;
    announced_.insert(id.toUtf8());
    // Home Assistant takes a single level for the object, so the slashes become underscores:
    // homeassistant/sensor/plant/l1_3_2_5/config. The last three parts are numbers, so an
    // underscore in a line name cannot make two sensors share a topic.
    const QByteArray topic = QByteArrayLiteral("homeassistant/sensor/") + clientId.toUtf8() + '/'
        + QString(lineName + QLatin1Char('/') + sensor).replace(QLatin1Char('/'), QLatin1Char('_')).toUtf8() + "/config";
    publisher_.publishState(topic, discoveryRecord(line, module, readings, k, id));
}

QByteArray MqttJsonSink::discoveryRecord(int line, int module, const acquisition::ChannelReadings &readings, int k,
                                         const QString &id) const
{
    const LinePoller &poller = *lines_[size_t(line)];
    const QString lineName = poller.config().name;
    const ModuleConfig &m = poller.modules()[module].config;
    // The topics in the record must match what publishReadings and publishModuleStatus build, or
    // Home Assistant would listen where nothing is sent.
    const QString base = QString::fromUtf8(topics_[size_t(line)]) + QStringLiteral("/%1").arg(readings.address);
    const QString moduleName = m.name.isEmpty() ? QStringLiteral("QT6400 %1 %2").arg(lineName).arg(m.address) : m.name;
    // The identifier has no channel or sensor in it, so Home Assistant gathers the module's
    // sensors under one device.
    const rtu::JsonObject device = rtu::JsonObject()
        .texts("identifiers", {QStringLiteral("%1/%2/%3").arg(config_.clientId, lineName).arg(m.address).toUtf8()})
        .text("model", "QT6400")
        .text("name", moduleName.toUtf8())
        .text("via_device", config_.clientId.toUtf8());
    // The statuses hold a JSON boolean; the template turns it into the words Home Assistant
    // expects by default.
    const QByteArray online = "{{ 'online' if value_json.online else 'offline' }}";
    // Available while the module answers and the service is there: after a kill only the
    // service's last will tells, and the module's status still says online.
    const QList<rtu::JsonObject> availability{
        rtu::JsonObject().text("topic", (base + QStringLiteral("/status")).toUtf8()).text("value_template", online),
        rtu::JsonObject().text("topic", statusTopic()).text("value_template", online)};
    return rtu::JsonObject()
        .objects("availability", availability)
        .text("availability_mode", "all")
        .object("device", device)
        .text("device_class", "temperature")
        .text("name", QStringLiteral("channel %1 sensor %2").arg(readings.channel).arg(readings.sensor(k)).toUtf8())
        .text("state_class", "measurement")
        .text("state_topic", (base + QStringLiteral("/%1/%2").arg(readings.channel).arg(readings.sensor(k))).toUtf8())
        .text("unique_id", id.toUtf8())
        .text("unit_of_measurement", "°C")
        .text("value_template", "{{ value_json.value }}")
        .bytes();
}

void MqttJsonSink::moduleChanged(int line, int module)
{
    publishModuleStatus(line, module);
}

// stopping forces online to false whatever the poller last saw. Any state other than Yes is also
// sent as offline.
void MqttJsonSink::publishModuleStatus(int line, int module, bool stopping)
{
    const LinePoller &poller = *lines_[size_t(line)];
    const ModuleState &state = poller.modules()[module];
    rtu::JsonObject status;
    timeMember(status, "last_reply", state.lastGood).object("line", statsObject(poller));
    if (!state.config.name.isEmpty())
        status.text("name", state.config.name.toUtf8());
    status.boolean("online", !stopping && state.online == ModuleState::Online::Yes);
    publisher_.publishState(topics_[size_t(line)] + '/' + QByteArray::number(state.config.address) + "/status",
                            status.bytes());
}

void MqttJsonSink::publishStatus()
{
    // A timer tick or a reconnection after stop() would otherwise replace the retained offline
    // statuses with online ones.
    if (stopping_)
        return;
    publisher_.publishState(statusTopic(), statusPayload(true));
    for (size_t l = 0; l < lines_.size(); ++l) {
        for (int m = 0; m < lines_[l]->modules().size(); ++m)
            publishModuleStatus(int(l), m);
    }
}

// Home Assistant's birth message: it has forgotten every record it had.
void MqttJsonSink::onMessage(const QByteArray &topic, const QByteArray &payload)
{
    // Home Assistant also announces its going offline on this topic; only the exact text online
    // asks for the records.
    if (topic != HomeAssistantStatus || payload != "online" || stopping_)
        return;
    say(QStringLiteral("Home Assistant is online: its %1 discovery records sent again").arg(announced_.size()));
    // announced_ is kept as it is: the publisher repeats the states it was given, so no record is
    // built anew.
    publisher_.sendStateAgain();
}

// Nobody asks the modules any more: none is online.
void MqttJsonSink::stop()
{
    // Set before the publisher is touched, so nothing that happens while it winds down can publish
    // the service as online.
    stopping_ = true;
    statusTimer_.stop();
    for (size_t l = 0; l < lines_.size(); ++l) {
        for (int m = 0; m < lines_[l]->modules().size(); ++m)
            publishModuleStatus(int(l), m, true);
    }
    // The service's own offline status goes last, after those of the modules, and is handed over
    // with the request to stop.
    publisher_.stop(statusTopic(), statusPayload(false));
}

// These figures belong to the sink as a whole, so the samples have no labels.
void MqttJsonSink::addMetrics(MetricText &out) const
{
    out.family("qt6400_mqtt_queued_messages", "gauge", "JSON messages waiting for the broker.");
    out.sample("qt6400_mqtt_queued_messages", {}, publisher_.waiting());
    out.family("qt6400_mqtt_dropped_total", "counter", "JSON messages dropped, the oldest first, while the broker was away too long.");
    out.sample("qt6400_mqtt_dropped_total", {}, publisher_.dropped());
    out.family("qt6400_mqtt_connected", "gauge", "1 while the JSON output is connected to its broker.");
    out.sample("qt6400_mqtt_connected", {}, publisher_.isConnected() ? 1 : 0);
}

} // namespace service
