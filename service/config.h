// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// qt6400d's configuration file (TOML): the broker, the readings log, and the lines with their
// modules. A file that is wrong anywhere is refused whole with one message naming the file,
// the line in it and the key.

#include <QList>
#include <QString>
#include <variant>

namespace service {

struct ModuleConfig {
    int address = 1;
    QString name;           // for people only
    QList<int> channels;    // in the order given, each once
    int start = 1;          // the first sensor position read
    int count = 16;         // sensors read from start on
    int function = 4;       // 3 or 4
    int intervalMs = 1000;  // 0: as fast as the line allows
};

struct LineConfig {
    QString name;           // a topic level and the log's folder: letters, digits, - and _
    QString port;           // a device path, COMn, tcp://HOST:PORT or modbus-tcp://HOST[:PORT]
    QString portsFolder;    // where ports.set maps COMn: the configuration's folder
    int baud = 19200;
    int timeoutMs = 200;
    int retries = 2;
    QList<ModuleConfig> modules;
};

struct MqttConfig {
    QString url;            // as the file gives it: how the broker is named to people
    QString host;
    int port = 1883;
    bool tls = false;
    QString clientId;
    QString topic = QStringLiteral("qt6400");
    int qos = 1;
    QString username;
    QString password;       // read from password_file; never written anywhere
    QString caFile;
    int queue = 100000;     // readings waiting for the broker at most, with persist_folder too
    bool discovery = false;
    // One message a reading (<topic>/<line>/<address>/<channel>/<sensor>), or one a module's
    // round (<topic>/<line>/<address>/readings).
    enum class Payload { Reading, Module } payload = Payload::Reading;
    int reconnectS = 30;    // the longest wait between two connection attempts
    QString persistFolder;  // the journal of the readings not yet acknowledged; empty: memory only
    bool json = true;       // the readings as JSON on <topic>/...; off for a Sparkplug-only plant
    int persistFolderLine = 0;
    QString serverUri() const;
};

struct LogConfig {
    QString folder;         // empty: no readings log
    int folderLine = 0;     // where the file names it
    int keepDays = 30;      // 0: day files are never removed
};

// Sparkplug B on the [mqtt] broker, as an edge node of its own connection.
struct SparkplugConfig {
    bool enabled = false;
    QString groupId;
    QString edgeNodeId;     // the client id when the file gives none
    QString primaryHost;    // empty: births as soon as connected
};

// The scrape endpoint: off while host is empty.
struct PrometheusConfig {
    QString listen;         // as the file gives it
    QString host;           // an address, not a name
    int port = 0;
};

struct Config {
    QString file;
    MqttConfig mqtt;
    LogConfig log;
    SparkplugConfig sparkplug;
    PrometheusConfig prometheus;
    QList<LineConfig> lines;
};

struct ConfigError {
    QString file;
    int line = 0;           // in the file; 0 when the whole file is meant
    QString key;            // dotted, e.g. line.module.address; empty for a syntax error
    QString message;
    QString text() const;   // FILE:LINE: KEY: message
};

// The client id when the file gives none: qt6400d-<host name>, reduced to the letters, digits,
// - and _ a topic level may hold here.
QString defaultClientId();

std::variant<Config, ConfigError> readConfig(const QString &path);

} // namespace service
