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
                       {QStringLiteral("dropped"), publisher_.dropped()}};
    return compact(status);
}

bool Service::start(QString *why)
{
    if (!publisher_.start(statusTopic(), compact({{QStringLiteral("online"), false}}), why))
        return false;
    removeOldLogs();
    pruneTimer_.start();
    statusTimer_.start();
    linesRunning_ = int(lines_.size());
    for (Line &line : lines_)
        line.poller->start();
    say(QStringLiteral("%1 lines, %2 modules, broker %3, readings log %4")
            .arg(lines_.size())
            .arg(std::accumulate(config_.lines.cbegin(), config_.lines.cend(), 0,
                                 [](int n, const LineConfig &l) { return n + int(l.modules.size()); }))
            .arg(config_.mqtt.serverUri(),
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

void Service::announce(Line &line, int module, const acquisition::ChannelReadings &readings, int k)
{
    const QString lineName = line.poller->config().name;
    const ModuleConfig &m = line.poller->modules()[module].config;
    const QString id = QStringLiteral("%1_%2_%3_%4_%5").arg(config_.mqtt.clientId, lineName).arg(readings.address)
                           .arg(readings.channel).arg(readings.sensor(k));
    if (announced_.contains(id.toUtf8()))
        return;
    announced_.insert(id.toUtf8());
    const QString base = QString::fromUtf8(line.topic) + QStringLiteral("/%1").arg(readings.address);
    const QString moduleName = m.name.isEmpty() ? QStringLiteral("QT6400 %1 %2").arg(lineName).arg(m.address) : m.name;
    const QJsonObject device{
        {QStringLiteral("identifiers"), QJsonArray{QStringLiteral("%1_%2_%3").arg(config_.mqtt.clientId, lineName).arg(m.address)}},
        {QStringLiteral("name"), moduleName},
        {QStringLiteral("model"), QStringLiteral("QT6400")},
        {QStringLiteral("via_device"), config_.mqtt.clientId}};
    const QJsonObject record{
        {QStringLiteral("name"), QStringLiteral("channel %1 sensor %2").arg(readings.channel).arg(readings.sensor(k))},
        {QStringLiteral("unique_id"), id},
        {QStringLiteral("state_topic"), base + QStringLiteral("/%1/%2").arg(readings.channel).arg(readings.sensor(k))},
        {QStringLiteral("value_template"), QStringLiteral("{{ value_json.value }}")},
        {QStringLiteral("unit_of_measurement"), QStringLiteral("°C")},
        {QStringLiteral("device_class"), QStringLiteral("temperature")},
        {QStringLiteral("state_class"), QStringLiteral("measurement")},
        {QStringLiteral("availability_topic"), base + QStringLiteral("/status")},
        {QStringLiteral("availability_template"), QStringLiteral("{{ 'online' if value_json.online else 'offline' }}")},
        {QStringLiteral("device"), device}};
    publisher_.publish(QByteArrayLiteral("homeassistant/sensor/") + id.toUtf8() + "/config", compact(record), 1, true);
}

void Service::publishModuleStatus(Line &line, int module)
{
    const ModuleState &state = line.poller->modules()[module];
    QJsonObject status{{QStringLiteral("online"), state.online == ModuleState::Online::Yes},
                       {QStringLiteral("last_reply"), timeValue(state.lastGood)},
                       {QStringLiteral("line"), statsObject(*line.poller)}};
    if (!state.config.name.isEmpty())
        status.insert(QStringLiteral("name"), state.config.name);
    publisher_.publish(line.topic + '/' + QByteArray::number(state.config.address) + "/status", compact(status), 1, true);
}

void Service::publishStatus()
{
    if (stopping_)
        return;
    publisher_.publish(statusTopic(), statusPayload(true), 1, true);
    for (Line &line : lines_) {
        for (int m = 0; m < line.poller->modules().size(); ++m) {
            if (line.poller->modules()[m].online != ModuleState::Online::Unknown)
                publishModuleStatus(line, m);
        }
    }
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
    for (Line &line : lines_) {
        for (int m = 0; m < line.poller->modules().size(); ++m)
            publishModuleStatus(line, m);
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
