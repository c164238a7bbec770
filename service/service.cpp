// SPDX-License-Identifier: GPL-3.0-or-later
#include "service.h"

#include "acquisition/readingcheck.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <numeric>

namespace service {

namespace {

constexpr int PruneMs = 3600 * 1000;
// Time for the exchanges in flight and the broker's goodbye before the service ends anyway.
constexpr int StopWaitMs = 8000;
const QByteArray HomeAssistantStatus = QByteArrayLiteral("homeassistant/status");

QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QJsonValue timeValue(const QDateTime &time)
{
    return time.isValid() ? QJsonValue(QString::fromLatin1(acquisition::logTimeText(time))) : QJsonValue();
}

QJsonObject statsObject(const LinePoller &poller)
{
    const LineStats &s = poller.stats();
    return {{QStringLiteral("port"), poller.config().port},
            {QStringLiteral("port_open"), poller.portOpen()},
            {QStringLiteral("requests"), s.requests},
            {QStringLiteral("good"), s.good},
            {QStringLiteral("missing"), s.missing},
            {QStringLiteral("bad"), s.bad},
            {QStringLiteral("retries"), s.retries},
            {QStringLiteral("overruns"), s.overruns},
            {QStringLiteral("port_losses"), s.portLosses}};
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
        if (!config_.log.folder.isEmpty())
            line.log = std::make_unique<acquisition::ReadingLogWriter>(QDir(config_.log.folder).filePath(lineConfig.name));
        lines_.push_back(std::move(line));
    }
    for (Line &line : lines_) {
        connect(line.poller.get(), &LinePoller::readingsTaken, this,
                [this, &line](int module, const TakenReadings &taken) { onReadings(line, module, taken); });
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
    QJsonObject status{{QStringLiteral("online"), online},
                       {QStringLiteral("time"), timeValue(QDateTime::currentDateTime())},
                       {QStringLiteral("published"), publisher_.published()},
                       {QStringLiteral("dropped"), publisher_.dropped()},
                       {QStringLiteral("lost"), publisher_.lost()}};
    return compact(status);
}

bool Service::start(QString *why)
{
    publisher_.setLogged(!config_.log.folder.isEmpty());
    if (config_.mqtt.discovery)
        publisher_.listen(HomeAssistantStatus);
    if (!publisher_.start(statusTopic(), compact({{QStringLiteral("online"), false}}), why))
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

QByteArray Service::readingPayload(const QByteArray &timeText, quint16 raw)
{
    QByteArray out;
    out.reserve(64);
    out.append("{\"time\":\"").append(timeText).append("\",\"raw\":").append(QByteArray::number(raw));
    out.append(",\"value\":");
    if (raw == acquisition::AbsentSensor)
        out.append("null");
    else
        out.append(acquisition::valueText(raw).toLatin1());
    out.append('}');
    return out;
}

void Service::onReadings(Line &line, int module, const TakenReadings &taken)
{
    const acquisition::ChannelReadings &r = taken.readings;
    const QByteArray timeText = acquisition::logTimeText(taken.time);
    // The address the module was configured at: a wildcard never reaches here.
    const QByteArray channelTopic = line.topic + '/' + QByteArray::number(r.address) + '/'
        + QByteArray::number(r.channel) + '/';
    for (int k = 0; k < r.raw.size(); ++k) {
        publisher_.publish(channelTopic + QByteArray::number(r.sensor(k)), readingPayload(timeText, r.raw[k]),
                           config_.mqtt.qos, true);
        if (config_.mqtt.discovery && r.raw[k] != acquisition::AbsentSensor)
            announce(line, module, r, k);
    }
    writeLog(line, taken);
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
    const QJsonObject device{
        {QStringLiteral("identifiers"), QJsonArray{QStringLiteral("%1/%2/%3").arg(config_.mqtt.clientId, lineName).arg(m.address)}},
        {QStringLiteral("name"), moduleName},
        {QStringLiteral("model"), QStringLiteral("QT6400")},
        {QStringLiteral("via_device"), config_.mqtt.clientId}};
    const QString online = QStringLiteral("{{ 'online' if value_json.online else 'offline' }}");
    // Available while the module answers and the service is there: after a kill only the
    // service's last will tells, and the module's status still says online.
    const QJsonArray availability{
        QJsonObject{{QStringLiteral("topic"), base + QStringLiteral("/status")}, {QStringLiteral("value_template"), online}},
        QJsonObject{{QStringLiteral("topic"), QString::fromUtf8(statusTopic())}, {QStringLiteral("value_template"), online}}};
    const QJsonObject record{
        {QStringLiteral("name"), QStringLiteral("channel %1 sensor %2").arg(readings.channel).arg(readings.sensor(k))},
        {QStringLiteral("unique_id"), id},
        {QStringLiteral("state_topic"), base + QStringLiteral("/%1/%2").arg(readings.channel).arg(readings.sensor(k))},
        {QStringLiteral("value_template"), QStringLiteral("{{ value_json.value }}")},
        {QStringLiteral("unit_of_measurement"), QStringLiteral("°C")},
        {QStringLiteral("device_class"), QStringLiteral("temperature")},
        {QStringLiteral("state_class"), QStringLiteral("measurement")},
        {QStringLiteral("availability"), availability},
        {QStringLiteral("availability_mode"), QStringLiteral("all")},
        {QStringLiteral("device"), device}};
    return compact(record);
}

void Service::publishModuleStatus(Line &line, int module, bool stopping)
{
    const ModuleState &state = line.poller->modules()[module];
    QJsonObject status{{QStringLiteral("online"), !stopping && state.online == ModuleState::Online::Yes},
                       {QStringLiteral("last_reply"), timeValue(state.lastGood)},
                       {QStringLiteral("line"), statsObject(*line.poller)}};
    if (!state.config.name.isEmpty())
        status.insert(QStringLiteral("name"), state.config.name);
    publisher_.publishState(line.topic + '/' + QByteArray::number(state.config.address) + "/status", compact(status));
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
