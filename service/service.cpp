// SPDX-License-Identifier: GPL-3.0-or-later
#include "service.h"

#include "acquisition/readingcheck.h"
#include "formats/isotime.h"
#include "formats/json.h"

#include <QDir>
#include <QRegularExpression>

#include <numeric>

namespace service {

namespace {

constexpr int PruneMs = 3600 * 1000;
// Time for the exchanges in flight and the broker's goodbye before the service ends anyway.
constexpr int StopWaitMs = 8000;
const QByteArray HomeAssistantStatus = QByteArrayLiteral("homeassistant/status");

// The members of every object below go in the order of their keys, as the service has always
// written them.
rtu::JsonObject &timeMember(rtu::JsonObject &object, QByteArrayView key, const QDateTime &time)
{
    return time.isValid() ? object.text(key, rtu::isoTimeText(time)) : object.null(key);
}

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

Service::Service(Config config, QObject *parent)
    : QObject(parent), config_(std::move(config)), publisher_(config_.mqtt)
{
    qRegisterMetaType<TakenReadings>();
    statusTimer_.setInterval(StatusMs);
    connect(&statusTimer_, &QTimer::timeout, this, &Service::publishStatus);
    pruneTimer_.setInterval(PruneMs);
    connect(&pruneTimer_, &QTimer::timeout, this, &Service::removeOldLogs);
    stopTimer_.setSingleShot(true);
    connect(&stopTimer_, &QTimer::timeout, this, &Service::finish);
    connect(&publisher_, &Publisher::connectedChanged, this, [this](bool connected) {
        if (connected)
            publishStatus();
    });
    connect(&publisher_, &Publisher::messageArrived, this, &Service::onMessage);
    connect(&publisher_, &Publisher::stopped, this, [this] {
        publisherStopped_ = true;
        finish();
    });
    lines_.reserve(size_t(config_.lines.size()));
    for (const LineConfig &lineConfig : config_.lines) {
        Line line;
        line.poller = std::make_unique<LinePoller>(lineConfig);
        line.topic = (config_.mqtt.topic + '/' + lineConfig.name).toUtf8();
        line.rounds.resize(size_t(lineConfig.modules.size()));
        if (!config_.log.folder.isEmpty())
            line.log = std::make_unique<acquisition::ReadingLogWriter>(QDir(config_.log.folder).filePath(lineConfig.name));
        lines_.push_back(std::move(line));
    }
    for (Line &line : lines_) {
        connect(line.poller.get(), &LinePoller::readingsTaken, this,
                [this, &line](int module, const TakenReadings &taken) { onReadings(line, module, taken); });
        connect(line.poller.get(), &LinePoller::roundEnded, this, [this, &line](int module) { onRoundEnded(line, module); });
        connect(line.poller.get(), &LinePoller::onlineChanged, this,
                [this, &line](int module) { publishModuleStatus(line, module); });
        connect(line.poller.get(), &LinePoller::stopped, this, &Service::lineStopped);
    }
}

Service::~Service() = default;

QByteArray Service::statusTopic() const
{
    return (config_.mqtt.topic + '/' + config_.mqtt.clientId + QStringLiteral("/status")).toUtf8();
}

QByteArray Service::statusPayload(bool online) const
{
    rtu::JsonObject status;
    status.number("dropped", publisher_.dropped()).number("lost", publisher_.lost()).boolean("online", online)
        .number("published", publisher_.published());
    return timeMember(status, "time", QDateTime::currentDateTime()).bytes();
}

bool Service::start(QString *why)
{
    publisher_.setLogged(!config_.log.folder.isEmpty());
    if (config_.mqtt.discovery)
        publisher_.listen(HomeAssistantStatus);
    if (!publisher_.start(statusTopic(), rtu::JsonObject().boolean("online", false).bytes(), why))
        return false;
    removeOldLogs();
    pruneTimer_.start();
    statusTimer_.start();
    linesRunning_ = int(lines_.size());
    for (Line &line : lines_)
        line.poller->start();
    // Every module's status at once, whether its port opened or not: what the broker still
    // holds from before is not the truth.
    publishStatus();
    say(QStringLiteral("%1 lines, %2 modules, broker %3, readings log %4")
            .arg(lines_.size())
            .arg(std::accumulate(config_.lines.cbegin(), config_.lines.cend(), 0,
                                 [](int n, const LineConfig &l) { return n + int(l.modules.size()); }))
            .arg(config_.mqtt.url,
                 config_.log.folder.isEmpty() ? QStringLiteral("off") : config_.log.folder));
    return true;
}

namespace {

rtu::JsonObject &valueMember(rtu::JsonObject &object, quint16 raw)
{
    if (raw == acquisition::AbsentSensor)
        return object.null("value");
    return object.decimal("value", acquisition::valueText(raw).toLatin1());
}

} // namespace

QByteArray Service::readingPayload(const QByteArray &timeText, quint16 raw)
{
    rtu::JsonObject reading;
    reading.text("time", timeText).number("raw", raw);
    return valueMember(reading, raw).bytes();
}

QByteArray Service::roundPayload(const std::vector<TakenReadings> &round)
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

void Service::onReadings(Line &line, int module, const TakenReadings &taken)
{
    if (config_.mqtt.payload == MqttConfig::Payload::Module)
        line.rounds[size_t(module)].push_back(taken);
    else
        publishReadings(line, module, taken);
    writeLog(line, taken);
}

// A round cut short by a silent channel still sends the channels it read.
void Service::onRoundEnded(Line &line, int module)
{
    std::vector<TakenReadings> &round = line.rounds[size_t(module)];
    if (round.empty())
        return;
    const QByteArray topic = line.topic + '/' + QByteArray::number(round.front().readings.address) + "/readings";
    publisher_.publish(topic, roundPayload(round), config_.mqtt.qos, true);
    round.clear();
}

void Service::publishReadings(Line &line, int module, const TakenReadings &taken)
{
    const acquisition::ChannelReadings &r = taken.readings;
    const QByteArray timeText = rtu::isoTimeText(taken.time);
    // The address the module was configured at: a wildcard never reaches here.
    const QByteArray channelTopic = line.topic + '/' + QByteArray::number(r.address) + '/'
        + QByteArray::number(r.channel) + '/';
    for (int k = 0; k < r.raw.size(); ++k) {
        publisher_.publish(channelTopic + QByteArray::number(r.sensor(k)), readingPayload(timeText, r.raw[k]),
                           config_.mqtt.qos, true);
        if (config_.mqtt.discovery && r.raw[k] != acquisition::AbsentSensor)
            announce(line, module, r, k);
    }
}

void Service::writeLog(Line &line, const TakenReadings &taken)
{
    if (!line.log)
        return;
    if (line.log->append(taken.readings, taken.time)) {
        if (!line.logError.isEmpty())
            say(QStringLiteral("line %1: readings log written again").arg(line.poller->config().name));
        line.logError.clear();
        return;
    }
    if (line.log->errorString() != line.logError)
        say(QStringLiteral("line %1: readings log: %2").arg(line.poller->config().name, line.log->errorString()));
    line.logError = line.log->errorString();
}

// The ids join the client id and the line name, which may both hold _ and -, with /, which
// neither may hold: plant_x's line l1 and plant's line x_l1 stay apart.
void Service::announce(Line &line, int module, const acquisition::ChannelReadings &readings, int k)
{
    const QString lineName = line.poller->config().name;
    const QString clientId = config_.mqtt.clientId;
    const QString sensor = QStringLiteral("%1/%2/%3").arg(readings.address).arg(readings.channel).arg(readings.sensor(k));
    const QString id = clientId + QLatin1Char('/') + lineName + QLatin1Char('/') + sensor;
    if (announced_.contains(id.toUtf8()))
        return;
    announced_.insert(id.toUtf8());
    const QByteArray topic = QByteArrayLiteral("homeassistant/sensor/") + clientId.toUtf8() + '/'
        + QString(lineName + QLatin1Char('/') + sensor).replace(QLatin1Char('/'), QLatin1Char('_')).toUtf8() + "/config";
    publisher_.publishState(topic, discoveryRecord(line, module, readings, k, id));
}

QByteArray Service::discoveryRecord(const Line &line, int module, const acquisition::ChannelReadings &readings, int k,
                                    const QString &id) const
{
    const QString lineName = line.poller->config().name;
    const ModuleConfig &m = line.poller->modules()[module].config;
    const QString base = QString::fromUtf8(line.topic) + QStringLiteral("/%1").arg(readings.address);
    const QString moduleName = m.name.isEmpty() ? QStringLiteral("QT6400 %1 %2").arg(lineName).arg(m.address) : m.name;
    const rtu::JsonObject device = rtu::JsonObject()
        .texts("identifiers", {QStringLiteral("%1/%2/%3").arg(config_.mqtt.clientId, lineName).arg(m.address).toUtf8()})
        .text("model", "QT6400")
        .text("name", moduleName.toUtf8())
        .text("via_device", config_.mqtt.clientId.toUtf8());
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

void Service::publishModuleStatus(Line &line, int module, bool stopping)
{
    const ModuleState &state = line.poller->modules()[module];
    rtu::JsonObject status;
    timeMember(status, "last_reply", state.lastGood).object("line", statsObject(*line.poller));
    if (!state.config.name.isEmpty())
        status.text("name", state.config.name.toUtf8());
    status.boolean("online", !stopping && state.online == ModuleState::Online::Yes);
    publisher_.publishState(line.topic + '/' + QByteArray::number(state.config.address) + "/status", status.bytes());
}

void Service::publishStatus()
{
    if (stopping_)
        return;
    publisher_.publishState(statusTopic(), statusPayload(true));
    for (Line &line : lines_) {
        for (int m = 0; m < line.poller->modules().size(); ++m)
            publishModuleStatus(line, m);
    }
}

// Home Assistant's birth message: it has forgotten every record it had.
void Service::onMessage(const QByteArray &topic, const QByteArray &payload)
{
    if (topic != HomeAssistantStatus || payload != "online" || stopping_)
        return;
    say(QStringLiteral("Home Assistant is online: its %1 discovery records sent again").arg(announced_.size()));
    publisher_.sendStateAgain();
}

void Service::reopenLog()
{
    for (Line &line : lines_) {
        if (line.log)
            line.log->close();
    }
    say(QStringLiteral("readings log reopened"));
}

void Service::removeOldLogs()
{
    if (config_.log.folder.isEmpty() || config_.log.keepDays == 0)
        return;
    const QDate oldestKept = QDate::currentDate().addDays(-config_.log.keepDays);
    static const QRegularExpression dayFile(QStringLiteral("^readings-(\\d{4}-\\d{2}-\\d{2})\\.csv$"));
    for (const LineConfig &line : config_.lines) {
        QDir folder(QDir(config_.log.folder).filePath(line.name));
        for (const QString &name : folder.entryList({QStringLiteral("readings-*.csv")}, QDir::Files)) {
            const auto match = dayFile.match(name);
            const QDate day = match.hasMatch() ? QDate::fromString(match.captured(1), Qt::ISODate) : QDate();
            if (day.isValid() && day < oldestKept && !folder.remove(name))
                say(QStringLiteral("line %1: cannot remove the old day file %2").arg(line.name, folder.filePath(name)));
        }
    }
}

void Service::stop()
{
    if (stopping_)
        return;
    stopping_ = true;
    statusTimer_.stop();
    stopTimer_.start(StopWaitMs);
    for (Line &line : lines_)
        line.poller->stop();
}

void Service::lineStopped()
{
    if (--linesRunning_ > 0)
        return;
    for (Line &line : lines_) {
        if (line.log)
            line.log->close();
    }
    // Nobody asks the modules any more: none is online.
    for (Line &line : lines_) {
        for (int m = 0; m < line.poller->modules().size(); ++m)
            publishModuleStatus(line, m, true);
    }
    publisher_.stop(statusTopic(), statusPayload(false));
}

void Service::finish()
{
    if (!stopping_)
        return;
    stopTimer_.stop();
    if (!publisherStopped_)
        say(QStringLiteral("stopping without the broker's goodbye"));
    stopping_ = false;
    emit stopped();
}

} // namespace service
