// SPDX-License-Identifier: GPL-3.0-or-later
#include "config.h"
#include "configsection.h"

#include "modbus/requesttable.h"
#include "numbers/numbertext.h"
#include "wire/netaddress.h"
#include "wire/portname.h"

#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QRegularExpression>
#include <QSet>
#include <QSysInfo>
#include <QUrl>

#include <toml++/toml.h>

#include <functional>

namespace service {

namespace {

// Turns the TOML file into a Config, or into one ConfigError for the first fault met. readConfig()
// parses the text and hands the root to readRoot(), which has one function read each table. Those
// functions reject unknown keys with allow() before taking values, and fetch the values through
// Section. Its refuse() throws a Refusal and does not return, so the code after a failed check can
// rely on that check. [mqtt] is read before [sparkplug] and the lines, because both need its
// client id. Faults between modules are found in readLine(), those between lines in readRoot().
constexpr int LongestName = 64;
constexpr int LongestQueue = 1000000;
// One day: 24 * 3600 * 1000 = 86,400,000 ms, which fits an int.
constexpr int LongestIntervalMs = 24 * 3600 * 1000;

// One pattern, built on first use, serves both the client id and the line names.
const QRegularExpression &levelPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    return pattern;
}

// Only line ends are cut from the end, so "abc \r\n" gives "abc " with its space kept. The bytes
// are taken as UTF-8.
QString readSecret(const Section &section, const char *key, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        section.refuse(key, QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    QByteArray secret = file.readAll();
    // The file's own line end is no part of the password.
    while (secret.endsWith('\n') || secret.endsWith('\r'))
        secret.chop(1);
    // Reached by an empty file and by one holding nothing but line ends.
    if (secret.isEmpty())
        section.refuse(key, QStringLiteral("%1 holds no password").arg(path));
    return QString::fromUtf8(secret);
}

void readUrl(const Section &section, MqttConfig &mqtt)
{
    const QString text = section.text("url");
    mqtt.url = text;
    if (text.isEmpty())
        section.refuse("url", QStringLiteral("give the broker, e.g. mqtt://127.0.0.1:1883"));
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme();
    if (!url.isValid() || (scheme != QLatin1String("mqtt") && scheme != QLatin1String("mqtts"))
        || url.host().isEmpty() || !url.userInfo().isEmpty() || (!url.path().isEmpty() && url.path() != "/")
        || url.hasQuery() || url.hasFragment())
        section.refuse("url", QStringLiteral("must be mqtt://HOST[:PORT] or mqtts://HOST[:PORT], not \"%1\"").arg(text));
    mqtt.tls = scheme == QLatin1String("mqtts");
    mqtt.host = url.host();
    mqtt.port = url.port(mqtt.tls ? 8883 : 1883);
    // Port 0 still makes a valid QUrl and is caught here; a port above 65535 makes the URL invalid
    // and was refused above.
    if (mqtt.port < 1)
        section.refuse("url", QStringLiteral("the port must be from 1 to 65535"));
}

// A topic level with a control character or a wildcard in it would not be the topic it reads
// as: the client library ends a topic at NUL, and a broker refuses + and # in a published one.
QString levelProblem(const QString &level, int number)
{
    if (level.isEmpty())
        return QStringLiteral("level %1 is empty").arg(number);
    for (const QChar c : level) {
        if (c == QLatin1Char('+') || c == QLatin1Char('#'))
            return QStringLiteral("level %1 holds %2, an MQTT wildcard").arg(number).arg(c);
        // The code is padded to four hex digits, so a tab is shown as U+0009 and an escape as
        // U+001B.
        if (c.category() == QChar::Other_Control)
            return QStringLiteral("level %1 holds the control character U+%2")
                .arg(number).arg(QStringLiteral("%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper());
    }
    return {};
}

QString topicProblem(const QString &topic)
{
    if (topic.isEmpty() || topic.size() > 128)
        return QStringLiteral("must be 1 to 128 characters");
    // split() keeps empty parts, so "/plant" fails at level 1 and "plant//hall" at level 2. Levels
    // are counted from 1 for the message.
    const QStringList levels = topic.split(QLatin1Char('/'));
    for (int k = 0; k < levels.size(); ++k) {
        if (const QString problem = levelProblem(levels[k], k + 1); !problem.isEmpty())
            return problem;
    }
    return {};
}

MqttConfig readMqtt(const toml::table &table)
{
    Section section(table, QStringLiteral("mqtt"));
    // Asked before allow(), which would otherwise answer only "unknown key" and not say where the
    // password belongs.
    if (section.node("password"))
        section.refuse("password", QStringLiteral("the password goes in a file of its own, named by password_file"));
    section.allow({"url", "client_id", "topic", "qos", "username", "password_file", "ca_file", "queue",
                   "discovery", "reconnect_s", "persist_folder", "payload", "json"});
    MqttConfig mqtt;
    readUrl(section, mqtt);
    mqtt.clientId = section.text("client_id", defaultClientId());
    // The default id goes through the same check as a given one, so defaultClientId() must keep to
    // this pattern.
    if (!levelPattern().match(mqtt.clientId).hasMatch())
        section.refuse("client_id", QStringLiteral("must be 1 to 64 letters, digits, - and _"));
    mqtt.topic = section.text("topic", mqtt.topic);
    if (const QString problem = topicProblem(mqtt.topic); !problem.isEmpty())
        section.refuse("topic", problem + QStringLiteral(": give topic levels split by /, none empty, "
                                                         "without + or # or control characters"));
    mqtt.qos = section.number("qos", 0, 2, mqtt.qos);
    mqtt.username = section.text("username");
    const QString passwordFile = section.text("password_file");
    // A username without a password file is accepted; a password file without a username is not.
    if (!passwordFile.isEmpty()) {
        if (mqtt.username.isEmpty())
            section.refuse("password_file", QStringLiteral("a password needs a username"));
        mqtt.password = readSecret(section, "password_file", passwordFile);
    }
    mqtt.caFile = section.text("ca_file");
    if (!mqtt.caFile.isEmpty() && !QFileInfo(mqtt.caFile).isReadable())
        section.refuse("ca_file", QStringLiteral("cannot read %1").arg(mqtt.caFile));
    // Refused rather than ignored, so that nobody takes a plain connection for a verified one.
    if (!mqtt.caFile.isEmpty() && !mqtt.tls)
        section.refuse("ca_file", QStringLiteral("only an mqtts:// url uses it"));
    mqtt.queue = section.number("queue", 1, LongestQueue, mqtt.queue);
    mqtt.discovery = section.flag("discovery", mqtt.discovery);
    mqtt.json = section.flag("json", mqtt.json);
    const QString payload = section.text("payload", QStringLiteral("reading"));
    if (payload != QLatin1String("reading") && payload != QLatin1String("module"))
        section.refuse("payload", QStringLiteral("must be \"reading\" or \"module\", not \"%1\"").arg(payload));
    mqtt.payload = payload == QLatin1String("module") ? MqttConfig::Payload::Module : MqttConfig::Payload::Reading;
    // Home Assistant's records name one topic a sensor.
    if (mqtt.discovery && mqtt.payload == MqttConfig::Payload::Module)
        section.refuse("payload", QStringLiteral("\"module\" sends no topic a sensor for discovery = true to name"));
    mqtt.reconnectS = section.number("reconnect_s", 1, 3600, mqtt.reconnectS);
    mqtt.persistFolder = section.text("persist_folder");
    // Keeps the place of the key for messages about the folder. When the key is absent this is the
    // line of the [mqtt] table.
    mqtt.persistFolderLine = section.keyLine("persist_folder");
    return mqtt;
}

LogConfig readLog(const toml::table &table)
{
    Section section(table, QStringLiteral("log"));
    section.allow({"folder", "keep_days"});
    LogConfig log;
    log.folder = section.text("folder");
    // Without the key this is the line of [log], and 0 when the file has no [log], since the empty
    // table used then has no place in it.
    log.folderLine = section.keyLine("folder");
    // The upper limit is about a hundred years: 36500 / 365 = 100.
    log.keepDays = section.number("keep_days", 0, 36500, log.keepDays);
    return log;
}

// A Sparkplug id is one topic level: no /, + or #, and no control character.
QString sparkplugId(const Section &section, const char *key, const QString &fallback)
{
    static const QRegularExpression pattern(QStringLiteral("^[^/+#\\x00-\\x1f\\x7f]{1,64}$"));
    const QString id = section.text(key, fallback);
    if (!pattern.match(id).hasMatch())
        section.refuse(key, QStringLiteral("must be 1 to 64 characters, none of them /, + or #"));
    return id;
}

// Called only when the file has a [sparkplug] table, so the table's presence is what switches
// Sparkplug on.
SparkplugConfig readSparkplug(const toml::table &table, const MqttConfig &mqtt)
{
    Section section(table, QStringLiteral("sparkplug"));
    section.allow({"group_id", "edge_node_id", "primary_host"});
    SparkplugConfig sparkplug;
    sparkplug.enabled = true;
    // Without this check a missing group would reach sparkplugId() as an empty text and be refused
    // for its length, with no hint of what to give.
    if (!section.node("group_id"))
        section.refuse("group_id", QStringLiteral("give the Sparkplug group, e.g. \"plant1\""));
    sparkplug.groupId = sparkplugId(section, "group_id", {});
    // The client id is already held to a narrower set of characters, so this fallback passes the
    // pattern.
    sparkplug.edgeNodeId = sparkplugId(section, "edge_node_id", mqtt.clientId);
    // A missing key leaves primaryHost empty, which has a meaning of its own. A key given as "" is
    // refused, because the pattern wants at least one character.
    if (section.node("primary_host"))
        sparkplug.primaryHost = sparkplugId(section, "primary_host", {});
    return sparkplug;
}

PrometheusConfig readPrometheus(const toml::table &table)
{
    Section section(table, QStringLiteral("prometheus"));
    section.allow({"listen"});
    PrometheusConfig prometheus;
    prometheus.listen = section.text("listen");
    // Group 1 is an address in brackets, group 2 a dotted one and group 3 the port: "[::1]:9640"
    // gives "::1", nothing and "9640".
    static const QRegularExpression pattern(QStringLiteral("^(?:\\[([0-9A-Fa-f:.]+)\\]|([0-9.]+)):(\\d{1,5})$"));
    const auto match = pattern.match(prometheus.listen);
    const QString host = match.captured(1).isEmpty() ? match.captured(2) : match.captured(1);
    const int port = match.captured(3).toInt();
    if (!match.hasMatch() || QHostAddress(host).isNull() || port < 1 || port > 65535)
        section.refuse("listen", QStringLiteral("must be ADDRESS:PORT such as \"127.0.0.1:9640\" or \"[::1]:9640\", not \"%1\"")
                                     .arg(prometheus.listen));
    prometheus.host = host;
    prometheus.port = port;
    return prometheus;
}

QList<int> readChannels(const Section &section)
{
    // Three forms are taken: no key means channel 1, a whole number is one channel, and a string
    // is a list. Another type is refused by text() as not being a string.
    const toml::node *n = section.node("channels");
    if (!n)
        return {1};
    // Only the type matters here; number() reads the value again for its range check and message.
    if (const auto single = n->value_exact<int64_t>())
        return {section.number("channels", 1, 255, 1)};
    const auto list = rtu::numberList(section.text("channels"), 1, 255);
    if (!list)
        section.refuse("channels", QStringLiteral("must be channels from 1 to 255 such as \"1-10\" or \"1,3,5-8\""));
    return *list;
}

ModuleConfig readModule(const toml::table &table)
{
    Section section(table, QStringLiteral("line.module"));
    section.allow({"address", "name", "channels", "start", "count", "function", "interval_ms"});
    ModuleConfig module;
    // Checked first because number() would otherwise quietly fall back to address 1.
    if (!section.node("address"))
        section.refuse("address", QStringLiteral("every module needs its address"));
    module.address = section.number("address", rtu::LowestAddress, rtu::HighestAddress, 1);
    module.name = section.text("name");
    if (module.name.size() > LongestName)
        section.refuse("name", QStringLiteral("is longer than %1 characters").arg(LongestName));
    module.channels = readChannels(section);
    module.start = section.number("start", 0, 255, module.start);
    // 125 registers is the most one Modbus read may ask for.
    module.count = section.number("count", 1, 125, module.count);
    // The last position read is start + count - 1: start 200 with count 56 ends at 255 and passes,
    // with count 57 it ends at 256 and is refused.
    if (module.start + module.count - 1 > 255)
        section.refuse("count", QStringLiteral("start + count - 1 must stay within 255 (a channel has 256 positions)"));
    module.function = section.number("function", 3, 4, module.function);
    module.intervalMs = section.number("interval_ms", 0, LongestIntervalMs, module.intervalMs);
    return module;
}

// Two names of one device are one port: a symbolic link and its target, COM3 and com3.
QString portIdentity(const QString &port)
{
    if (port.startsWith(QLatin1String("COM"), Qt::CaseInsensitive))
        return port.toUpper();
    if (rtu::isNetAddress(port))
        return port.toLower();
    // A link and its target both resolve to the target's path, so they compare equal. The result
    // is empty when the path does not exist, for instance with an adapter unplugged, and the name
    // is then compared as written.
    const QString canonical = QFileInfo(port).canonicalFilePath();
    return canonical.isEmpty() ? port : canonical;
}

LineConfig readLine(const toml::table &table)
{
    Section section(table, QStringLiteral("line"));
    section.allow({"name", "port", "baud", "timeout_ms", "retries", "module"});
    LineConfig line;
    line.name = section.text("name");
    // A missing name arrives as an empty text and fails here too, so a LineConfig that is returned
    // has a name.
    if (!levelPattern().match(line.name).hasMatch())
        section.refuse("name", QStringLiteral("every line needs a name of 1 to 64 letters, digits, - and _"));
    line.port = section.text("port");
    if (line.port.isEmpty())
        section.refuse("port", QStringLiteral("give the line's device, e.g. /dev/ttyUSB0 or COM1, or tcp://HOST:PORT"));
    if (const QString problem = rtu::portNameProblem(line.port); !problem.isEmpty())
        section.refuse("port", problem);
    line.baud = section.number("baud", 9600, 19200, line.baud);
    // number() has only checked the bounds, so 14400 gets this far and is refused here.
    if (line.baud != 9600 && line.baud != 19200)
        section.refuse("baud", QStringLiteral("must be 9600 or 19200"));
    line.timeoutMs = section.number("timeout_ms", 10, 60000, line.timeoutMs);
    line.retries = section.number("retries", 0, 10, line.retries);
    const auto modules = tablesOf(section, "module");
    if (modules.empty())
        section.refuse("module", QStringLiteral("line %1 has no [[line.module]]").arg(line.name));
    QSet<int> addresses;
    // table hides the parameter of the same name from here on: it is the module's table, not the
    // line's.
    for (const toml::table *table : modules) {
        const ModuleConfig module = readModule(*table);
        // get("address") cannot be null, since readModule() has refused a module without one. The
        // same address on two different lines is allowed, as the set belongs to this line.
        if (addresses.contains(module.address))
            throw Refusal{lineOf(*table->get("address")), QStringLiteral("line.module.address"),
                          QStringLiteral("address %1 is on line %2 twice").arg(module.address).arg(line.name)};
        addresses.insert(module.address);
        line.modules.append(module);
    }
    return line;
}

Config readRoot(const toml::table &root, const QString &path)
{
    Section section(root, QString());
    section.allow({"mqtt", "log", "line", "sparkplug", "prometheus"});
    // Stands in for an absent table, so that its reader returns the defaults. Section keeps only a
    // reference, so this must outlive the readers.
    const toml::table empty;
    Config config;
    config.file = path;
    if (!root.get("mqtt"))
        throw Refusal{0, QStringLiteral("mqtt"), QStringLiteral("no [mqtt] table: the broker must be given")};
    config.mqtt = readMqtt(tableOf(root, "mqtt", empty));
    config.log = readLog(tableOf(root, "log", empty));
    if (root.get("sparkplug"))
        config.sparkplug = readSparkplug(tableOf(root, "sparkplug", empty), config.mqtt);
    if (root.get("prometheus"))
        config.prometheus = readPrometheus(tableOf(root, "prometheus", empty));
    const auto lines = tablesOf(section, "line");
    if (lines.empty())
        throw Refusal{0, QStringLiteral("line"), QStringLiteral("no [[line]]: nothing to read")};
    QSet<QString> names;
    QSet<QString> ports;
    for (const toml::table *table : lines) {
        LineConfig line = readLine(*table);
        // Made absolute, so a configuration given by a relative path still names the same folder
        // if the working directory changes.
        line.portsFolder = QFileInfo(path).absolutePath();
        // Use this only for name and port: readLine() has refused a line without them, so get() is
        // not null here.
        const auto at = [table](const char *key) { return lineOf(*table->get(key)); };
        if (names.contains(line.name))
            throw Refusal{at("name"), QStringLiteral("line.name"), QStringLiteral("two lines are named %1").arg(line.name)};
        if (line.name == config.mqtt.clientId)
            throw Refusal{at("name"), QStringLiteral("line.name"),
                          QStringLiteral("%1 is the client id, whose topics are the service's own").arg(line.name)};
        // Compared by portIdentity() and not by the text, so COM3 and com3 clash; the message
        // still shows the port as the file gives it.
        if (ports.contains(portIdentity(line.port)))
            throw Refusal{at("port"), QStringLiteral("line.port"),
                          QStringLiteral("%1 is the port of another line: one line a port").arg(line.port)};
        names.insert(line.name);
        ports.insert(portIdentity(line.port));
        config.lines.append(line);
    }
    return config;
}

} // namespace

QString MqttConfig::serverUri() const
{
    return QStringLiteral("%1://%2:%3").arg(tls ? QStringLiteral("ssl") : QStringLiteral("tcp"), host).arg(port);
}

QString ConfigError::text() const
{
    // Parts that are not known are left out: a file that cannot be opened has neither line nor key
    // and reads "FILE: message", a syntax error reads "FILE:LINE: message".
    QString out = file;
    if (line > 0)
        out += QStringLiteral(":%1").arg(line);
    out += QStringLiteral(": ");
    if (!key.isEmpty())
        out += key + QStringLiteral(": ");
    return out + message;
}

QString defaultClientId()
{
    QString host = QSysInfo::machineHostName();
    host.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_-]")), QStringLiteral("_"));
    // The prefix has 8 characters, so at most 56 of the host name are kept. A host pi.local gives
    // qt6400d-pi_local.
    return (QStringLiteral("qt6400d-") + host).left(LongestName);
}

std::variant<Config, ConfigError> readConfig(const QString &path)
{
    QFile file(path);
    // No line and no key here, as nothing has been read yet.
    if (!file.open(QIODevice::ReadOnly))
        return ConfigError{path, 0, {}, file.errorString()};
    const std::string content = file.readAll().toStdString();
    try {
        const toml::table root = toml::parse(content, path.toStdString());
        // The sections and table pointers refer into root, which lives until readRoot() has
        // returned; Config holds texts and numbers of its own.
        return readRoot(root, path);
    } catch (const toml::parse_error &error) {
        // A syntax error ends the parse before any key is looked at, so the key stays empty.
        return ConfigError{path, int(error.source().begin.line), {}, QString::fromStdString(std::string(error.description()))};
    } catch (const Refusal &refusal) {
        return ConfigError{path, refusal.line, refusal.key, refusal.message};
    }
}

} // namespace service
