// SPDX-License-Identifier: GPL-3.0-or-later
// qt6400d's configuration file: what a good file gives, and one message naming the file, its
// line and the key for every kind of bad file.
#include "config.h"

#include <QTemporaryDir>
#include <QTest>

using service::Config;
using service::ConfigError;

namespace {

// Line numbers matter: the bad files below are this one with one line changed.
const QByteArray GoodFile =
    "[mqtt]\n"
    "url = \"mqtt://127.0.0.1:1883\"\n"
    "client_id = \"cabinet\"\n"
    "[log]\n"
    "folder = \"/tmp/log\"\n"
    "[[line]]\n"
    "name = \"east\"\n"
    "port = \"/dev/ttyUSB0\"\n"
    "[[line.module]]\n"
    "address = 1\n"
    "channels = \"1-10\"\n"
    "[[line.module]]\n"
    "address = 5\n"
    "channels = 3\n"
    "count = 4\n"
    "interval_ms = 0\n"
    "[[line]]\n"
    "name = \"west\"\n"
    "port = \"COM2\"\n"
    "baud = 9600\n"
    "[[line.module]]\n"
    "address = 17\n";

} // namespace

// Feeds service::readConfig small TOML files and looks at the std::variant it returns, which holds
// either a Config or a ConfigError. The files are GoodFile edited by text replacement and stored
// by write() in a temporary folder that lives as long as the test object. Qt Test runs the private
// slots; a slot ending in _data is not a test but supplies the rows for the slot of the same name.
// The replacements look for exact text, so a change to GoodFile has to be carried into the tests
// that search for it.
class TestServiceConfig : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    // WriteOnly truncates, so a test may reuse a name and gets just the new content. The QFile
    // closes in its destructor on return, which flushes the bytes before the caller hands the path
    // to readConfig.
    QString write(const QString &name, const QByteArray &content)
    {
        const QString path = dir_.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(content);
        return path;
    }

private slots:
    void goodFileAndItsDefaults()
    {
        const auto read = service::readConfig(write(QStringLiteral("good.toml"), GoodFile));
        // std::get throws std::bad_variant_access when the variant holds the other type, so an
        // error is looked for first. QFAIL then prints the reader's own message and leaves the
        // slot.
        if (const auto *error = std::get_if<ConfigError>(&read))
            QFAIL(qPrintable(error->text()));
        const Config &c = std::get<Config>(read);
        QCOMPARE(c.mqtt.host, QStringLiteral("127.0.0.1"));
        QCOMPARE(c.mqtt.port, 1883);
        // The url's mqtt scheme becomes tcp here, while host and port stay as given.
        QCOMPARE(c.mqtt.serverUri(), QStringLiteral("tcp://127.0.0.1:1883"));
        // GoodFile sets none of topic, qos, queue, payload and keep_days, so the values expected
        // from here to keepDays are the reader's defaults.
        QCOMPARE(c.mqtt.topic, QStringLiteral("qt6400"));
        QCOMPARE(c.mqtt.qos, 1);
        QCOMPARE(c.mqtt.queue, 100000);
        QVERIFY(c.mqtt.payload == service::MqttConfig::Payload::Reading);
        QCOMPARE(c.log.keepDays, 30);
        // QCOMPARE returns from the slot on a mismatch, so the indexing below is not reached with
        // another number of lines.
        QCOMPARE(c.lines.size(), 2);
        const service::LineConfig &east = c.lines[0];
        // The east line gives no baud, timeout or retries and gets the defaults. West sets baud =
        // 9600, checked further down, so the default must not overwrite a given value.
        QCOMPARE(east.baud, 19200);
        QCOMPARE(east.timeoutMs, 200);
        QCOMPARE(east.retries, 2);
        // The string "1-10" becomes ten numbers, both ends included. This module sets no start,
        // count or interval_ms, hence 1, 16 and 1000 below.
        QCOMPARE(east.modules[0].channels, QList<int>({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
        QCOMPARE(east.modules[0].start, 1);
        QCOMPARE(east.modules[0].count, 16);
        QCOMPARE(east.modules[0].intervalMs, 1000);
        // The second module writes channels as a bare integer, which gives a list of one.
        QCOMPARE(east.modules[1].channels, QList<int>({3}));
        // Zero is a valid interval of its own. It must not be mistaken for a missing key and
        // turned into the default 1000.
        QCOMPARE(east.modules[1].intervalMs, 0);
        QCOMPARE(c.lines[1].baud, 9600);
        // COMn as the ports.set beside the configuration maps it.
        QCOMPARE(c.lines[1].portsFolder, dir_.path());
        // The last module gives nothing but its address, so the default is channel 1 alone.
        QCOMPARE(c.lines[1].modules[0].channels, QList<int>({1}));
    }

    // A line behind the network, named as qt6400ctl --port names it.
    void networkPorts_data()
    {
        // The first row carries a port number and the second does not. Both are good, whereas a
        // raw tcp address without a port is refused by the row "network address" in badFile_data.
        QTest::addColumn<QString>("port");
        QTest::newRow("raw") << QStringLiteral("tcp://10.0.0.5:4001");
        QTest::newRow("modbus tcp") << QStringLiteral("modbus-tcp://10.0.0.7");
    }

    void networkPorts()
    {
        QFETCH(QString, port);
        QByteArray content = GoodFile;
        // The quotes are part of the search text, so the whole TOML value of the west line is
        // swapped. East keeps its serial device, and the two lines still have different ports.
        content.replace("\"COM2\"", '"' + port.toUtf8() + '"');
        const auto read = service::readConfig(write(QStringLiteral("net.toml"), content));
        if (const auto *error = std::get_if<ConfigError>(&read))
            QFAIL(qPrintable(error->text()));
        // The port is kept exactly as written: nothing is appended to the modbus-tcp address that
        // came without a port number.
        QCOMPARE(std::get<Config>(read).lines[1].port, port);
    }

    // Covers two defaults with one file: the client id when client_id is missing, and the port
    // when an mqtts url names none.
    void clientIdDefaultsToTheHostName()
    {
        QByteArray file = GoodFile;
        file.replace("client_id = \"cabinet\"\n", "");
        file.replace("url = \"mqtt://127.0.0.1:1883\"", "url = \"mqtts://broker.plant\"");
        const auto read = service::readConfig(write(QStringLiteral("tls.toml"), file));
        QVERIFY(std::holds_alternative<Config>(read));
        const Config &c = std::get<Config>(read);
        QVERIFY(c.mqtt.clientId.startsWith(QLatin1String("qt6400d-")));
        // A host name can hold characters such as a dot. Whatever the machine running the test is
        // called, the id may consist only of letters, digits, underscore and hyphen.
        QVERIFY(QRegularExpression(QStringLiteral("^[A-Za-z0-9_-]+$")).match(c.mqtt.clientId).hasMatch());
        // The mqtts scheme turns into ssl, and the missing port into 8883.
        QCOMPARE(c.mqtt.serverUri(), QStringLiteral("ssl://broker.plant:8883"));
    }

    // The outputs beside the log: Sparkplug on the broker, its edge node the client id unless
    // given; the scrape endpoint on an address of either family; JSON on unless turned off.
    void outputs()
    {
        QByteArray file = GoodFile;
        // The unedited file is read three times to fix the starting point: JSON on, Sparkplug off,
        // and an empty Prometheus host when there is no [prometheus] table. Without this, the
        // checks after the edit would not show that the new keys made the difference.
        QVERIFY(std::get<Config>(service::readConfig(write(QStringLiteral("plain.toml"), file))).mqtt.json);
        QVERIFY(!std::get<Config>(service::readConfig(write(QStringLiteral("plain.toml"), file))).sparkplug.enabled);
        QVERIFY(std::get<Config>(service::readConfig(write(QStringLiteral("plain.toml"), file))).prometheus.host.isEmpty());
        // The new tables go in ahead of the [log] header, which is written back at the end, so
        // that folder still belongs to [log] and not to [prometheus].
        file.replace("[log]", "[sparkplug]\ngroup_id = \"Plant 1\"\nprimary_host = \"scada\"\n"
                              "[prometheus]\nlisten = \"[::1]:9640\"\n[log]");
        // A TOML key belongs to the nearest header above it. The flag is therefore put right after
        // client_id, inside [mqtt]; at the end of the file it would fall into the last
        // [[line.module]].
        file.replace("client_id = \"cabinet\"\n", "client_id = \"cabinet\"\njson = false\n");
        const auto read = service::readConfig(write(QStringLiteral("outputs.toml"), file));
        if (const auto *error = std::get_if<ConfigError>(&read))
            QFAIL(qPrintable(error->text()));
        const Config &c = std::get<Config>(read);
        QVERIFY(!c.mqtt.json);
        QVERIFY(c.sparkplug.enabled);
        QCOMPARE(c.sparkplug.groupId, QStringLiteral("Plant 1"));
        // The [sparkplug] table above has no edge_node_id, so the name comes from client_id.
        QCOMPARE(c.sparkplug.edgeNodeId, QStringLiteral("cabinet"));
        QCOMPARE(c.sparkplug.primaryHost, QStringLiteral("scada"));
        // The brackets in listen separate the colons of an IPv6 address from the one before the
        // port. They are not part of the host: "[::1]:9640" gives "::1" and 9640.
        QCOMPARE(c.prometheus.host, QStringLiteral("::1"));
        QCOMPARE(c.prometheus.port, 9640);
    }

    // The file names the payload as text and Config holds it as an enum. The default is Reading,
    // so getting Module shows that the key was read.
    void modulePayload()
    {
        QByteArray file = GoodFile;
        file.replace("client_id = \"cabinet\"\n", "client_id = \"cabinet\"\npayload = \"module\"\n");
        const auto read = service::readConfig(write(QStringLiteral("module.toml"), file));
        if (const auto *error = std::get_if<ConfigError>(&read))
            QFAIL(qPrintable(error->text()));
        QVERIFY(std::get<Config>(read).mqtt.payload == service::MqttConfig::Payload::Module);
    }

    // The journal in persist_folder holds as long a queue as memory does.
    void persistedQueueAsLongAsAny()
    {
        QByteArray file = GoodFile;
        file.replace("client_id = \"cabinet\"\n", "client_id = \"cabinet\"\npersist_folder = \"/tmp/kept\"\n");
        auto read = service::readConfig(write(QStringLiteral("kept.toml"), file));
        QVERIFY(std::holds_alternative<Config>(read));
        // Giving persist_folder alone leaves the queue at the same default as without it.
        QCOMPARE(std::get<Config>(read).mqtt.queue, 100000);
        // This puts a queue line before the persist_folder line, so the file now has both. 1000000
        // is the largest length accepted; the rows with 1000001 in badFile_data are refused with
        // and without the folder.
        file.replace("persist_folder", "queue = 1000000\npersist_folder");
        read = service::readConfig(write(QStringLiteral("kept.toml"), file));
        QVERIFY(std::holds_alternative<Config>(read));
        QCOMPARE(std::get<Config>(read).mqtt.queue, 1000000);
    }

    void passwordComesFromItsFile()
    {
        // The file ends in a newline and the password expected below does not: the reader has to
        // drop the line end, or it would become part of the password.
        const QString secret = write(QStringLiteral("mqtt.pass"), "s3cret\n");
        QByteArray file = GoodFile;
        file.replace("client_id = \"cabinet\"\n",
                     "client_id = \"cabinet\"\nusername = \"poller\"\npassword_file = \"" + secret.toUtf8() + "\"\n");
        const auto read = service::readConfig(write(QStringLiteral("pass.toml"), file));
        QVERIFY(std::holds_alternative<Config>(read));
        QCOMPARE(std::get<Config>(read).mqtt.password, QStringLiteral("s3cret"));
    }

    // Each row replaces the text from in GoodFile with to, and gives the line, key and part of the
    // message expected. Lines count from 1 in the edited file, so a replacement of several lines
    // moves what follows. An empty key or a line of 0 means that badFile does not check it.
    void badFile_data()
    {
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<QByteArray>("to");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("says");

        // A file that does not parse has no key to blame, so just the line is checked here.
        QTest::newRow("syntax") << QByteArray("[log]") << QByteArray("[log") << 4 << QString() << "";
        QTest::newRow("unknown key") << QByteArray("folder = \"/tmp/log\"") << QByteArray("folder = \"/tmp/log\"\nfolders = 1")
                                     << 6 << "log.folders" << "unknown key";
        // Inside an array of tables the path carries no index: it is line.speed, and the line
        // number tells which [[line]] is meant.
        QTest::newRow("unknown key in line") << QByteArray("baud = 9600") << QByteArray("speed = 9600") << 20
                                             << "line.speed" << "unknown key";
        QTest::newRow("unknown table") << QByteArray("[log]") << QByteArray("[logs]") << 4 << "logs" << "unknown key";
        // A password written straight into the file is refused, and the message has to point to
        // password_file instead.
        QTest::newRow("password in the clear") << QByteArray("client_id = \"cabinet\"")
                                               << QByteArray("password = \"x\"") << 3 << "mqtt.password"
                                               << "password_file";
        QTest::newRow("bad url") << QByteArray("mqtt://127.0.0.1:1883") << QByteArray("http://127.0.0.1") << 2
                                 << "mqtt.url" << "mqtt://HOST";
        QTest::newRow("qos") << QByteArray("client_id = \"cabinet\"") << QByteArray("qos = 3") << 3 << "mqtt.qos"
                             << "out of range";
        // TOML keeps strings and integers apart. A quoted "1" is not converted, although 1 itself
        // would be a good value.
        QTest::newRow("qos a string") << QByteArray("client_id = \"cabinet\"") << QByteArray("qos = \"1\"") << 3
                                      << "mqtt.qos" << "whole number";
        QTest::newRow("queue") << QByteArray("client_id = \"cabinet\"") << QByteArray("queue = 0") << 3
                               << "mqtt.queue" << "out of range";
        QTest::newRow("queue too long") << QByteArray("client_id = \"cabinet\"") << QByteArray("queue = 1000001") << 3
                                        << "mqtt.queue" << "out of range";
        QTest::newRow("queue too long with files") << QByteArray("client_id = \"cabinet\"")
                                                   << QByteArray("persist_folder = \"/tmp/kept\"\nqueue = 1000001") << 4
                                                   << "mqtt.queue" << "out of range";
        QTest::newRow("payload") << QByteArray("client_id = \"cabinet\"") << QByteArray("payload = \"channel\"") << 3
                                 << "mqtt.payload" << "\"reading\" or \"module\"";
        QTest::newRow("payload not a string") << QByteArray("client_id = \"cabinet\"") << QByteArray("payload = 1") << 3
                                              << "mqtt.payload" << "must be a string";
        // Home Assistant's records name a topic a sensor, which module messages do not have.
        QTest::newRow("module payload with discovery") << QByteArray("client_id = \"cabinet\"")
                                                       << QByteArray("discovery = true\npayload = \"module\"") << 4
                                                       << "mqtt.payload" << "discovery";
        QTest::newRow("client id") << QByteArray("\"cabinet\"") << QByteArray("\"cab/inet\"") << 3
                                   << "mqtt.client_id" << "letters";
        QTest::newRow("topic") << QByteArray("client_id = \"cabinet\"") << QByteArray("topic = \"plant/#\"") << 3
                               << "mqtt.topic" << "+ or #";
        // The client library ends a topic at NUL; a broker takes no wildcard in a published one.
        QTest::newRow("topic with NUL") << QByteArray("client_id = \"cabinet\"") << QByteArray("topic = \"a\\u0000b\"") << 3
                                        << "mqtt.topic" << "level 1 holds the control character U+0000";
        // The doubled backslash leaves an escape in the file, which the TOML parser turns into the
        // character. Levels are counted from 1 between slashes, so "plant/a\tb" has its tab in
        // level 2.
        QTest::newRow("topic with a tab") << QByteArray("client_id = \"cabinet\"") << QByteArray("topic = \"plant/a\\tb\"") << 3
                                          << "mqtt.topic" << "level 2 holds the control character U+0009";
        QTest::newRow("topic with DEL") << QByteArray("client_id = \"cabinet\"") << QByteArray("topic = \"plant/x/\\u007F\"") << 3
                                        << "mqtt.topic" << "level 3 holds the control character U+007F";
        QTest::newRow("topic with a C1 control") << QByteArray("client_id = \"cabinet\"") << QByteArray("topic = \"\\u0085plant\"")
                                                 << 3 << "mqtt.topic" << "level 1 holds the control character U+0085";
        // A wildcard is refused inside a level too, not just when it fills the level.
        QTest::newRow("topic with +") << QByteArray("client_id = \"cabinet\"") << QByteArray("topic = \"plant/a+b\"") << 3
                                      << "mqtt.topic" << "level 2 holds +, an MQTT wildcard";
        QTest::newRow("topic with an empty level") << QByteArray("client_id = \"cabinet\"") << QByteArray("topic = \"plant//x\"")
                                                   << 3 << "mqtt.topic" << "level 2 is empty";
        QTest::newRow("password file missing") << QByteArray("client_id = \"cabinet\"")
                                               << QByteArray("username = \"u\"\npassword_file = \"/nonexistent/p\"")
                                               << 4 << "mqtt.password_file" << "cannot read";
        QTest::newRow("json not a flag") << QByteArray("client_id = \"cabinet\"") << QByteArray("json = \"no\"") << 3
                                         << "mqtt.json" << "true or false";
        QTest::newRow("sparkplug without group") << QByteArray("[log]") << QByteArray("[sparkplug]\nedge_node_id = \"x\"\n[log]")
                                                 << 4 << "sparkplug.group_id" << "give the Sparkplug group";
        // A slash separates MQTT topic levels, so a group id holding one would add a level to a
        // topic built from it.
        QTest::newRow("sparkplug group a path") << QByteArray("[log]") << QByteArray("[sparkplug]\ngroup_id = \"a/b\"\n[log]")
                                                << 5 << "sparkplug.group_id" << "none of them /";
        QTest::newRow("sparkplug host a wildcard") << QByteArray("[log]")
                                                   << QByteArray("[sparkplug]\ngroup_id = \"p\"\nprimary_host = \"#\"\n[log]")
                                                   << 6 << "sparkplug.primary_host" << "none of them /";
        QTest::newRow("sparkplug unknown key") << QByteArray("[log]") << QByteArray("[sparkplug]\ngroup_id = \"p\"\ngroup = 1\n[log]")
                                               << 6 << "sparkplug.group" << "unknown key";
        // The listen value takes a numeric address. A host name is refused even when its port is
        // good.
        QTest::newRow("prometheus on a name") << QByteArray("[log]") << QByteArray("[prometheus]\nlisten = \"localhost:9640\"\n[log]")
                                              << 5 << "prometheus.listen" << "ADDRESS:PORT";
        // A TCP port ends at 65535, so 70000 fails although the address is good.
        QTest::newRow("prometheus port") << QByteArray("[log]") << QByteArray("[prometheus]\nlisten = \"127.0.0.1:70000\"\n[log]")
                                         << 5 << "prometheus.listen" << "ADDRESS:PORT";
        QTest::newRow("prometheus without port") << QByteArray("[log]") << QByteArray("[prometheus]\nlisten = \"127.0.0.1\"\n[log]")
                                                 << 5 << "prometheus.listen" << "ADDRESS:PORT";
        QTest::newRow("prometheus unknown key") << QByteArray("[log]")
                                                << QByteArray("[prometheus]\nlisten = \"127.0.0.1:9640\"\nclients = 3\n[log]")
                                                << 6 << "prometheus.clients" << "unknown key";
        // The replaced line held folder, so this file lacks that key as well. The error must still
        // be the one about keep_days.
        QTest::newRow("keep days") << QByteArray("folder = \"/tmp/log\"") << QByteArray("keep_days = -1") << 5
                                   << "log.keep_days" << "out of range";
        QTest::newRow("line name") << QByteArray("name = \"east\"") << QByteArray("name = \"east side\"") << 7
                                   << "line.name" << "letters";
        // The names of lines and the client id must differ from each other; the clash is reported
        // at the line's name.
        QTest::newRow("line named like the client") << QByteArray("name = \"west\"") << QByteArray("name = \"cabinet\"")
                                                    << 18 << "line.name" << "client id";
        QTest::newRow("two lines one name") << QByteArray("name = \"west\"") << QByteArray("name = \"east\"") << 18
                                            << "line.name" << "two lines";
        QTest::newRow("two lines one port") << QByteArray("\"COM2\"") << QByteArray("\"/dev/ttyUSB0\"") << 19
                                            << "line.port" << "another line";
        QTest::newRow("port number") << QByteArray("\"COM2\"") << QByteArray("\"COM26\"") << 19
                                     << "line.port" << "COM1 to COM25";
        QTest::newRow("network address") << QByteArray("\"COM2\"") << QByteArray("\"tcp://10.0.0.5\"") << 19
                                         << "line.port" << "tcp://10.0.0.5";
        QTest::newRow("baud") << QByteArray("baud = 9600") << QByteArray("baud = 4800") << 20 << "line.baud"
                              << "out of range";
        // 14400 lies between the two accepted speeds, so a check of the limits alone would let it
        // pass. This row expects the message that lists both speeds, while 4800 above is simply
        // out of range.
        QTest::newRow("baud between") << QByteArray("baud = 9600") << QByteArray("baud = 14400") << 20
                                      << "line.baud" << "9600 or 19200";
        QTest::newRow("timeout") << QByteArray("baud = 9600") << QByteArray("timeout_ms = 5") << 20
                                 << "line.timeout_ms" << "out of range";
        QTest::newRow("retries") << QByteArray("baud = 9600") << QByteArray("retries = 11") << 20
                                 << "line.retries" << "out of range";
        QTest::newRow("two modules one address") << QByteArray("address = 5") << QByteArray("address = 1") << 13
                                                 << "line.module.address" << "twice";
        QTest::newRow("wildcard address") << QByteArray("address = 17") << QByteArray("address = 250") << 22
                                          << "line.module.address" << "out of range";
        // A range must run upwards. The reversed one is an error and is not swapped or read as
        // empty.
        QTest::newRow("channels") << QByteArray("channels = \"1-10\"") << QByteArray("channels = \"10-1\"") << 11
                                  << "line.module.channels" << "1-10";
        QTest::newRow("count") << QByteArray("count = 4") << QByteArray("count = 126") << 15
                               << "line.module.count" << "out of range";
        QTest::newRow("past the channel") << QByteArray("count = 4") << QByteArray("start = 250\ncount = 16") << 16
                                          << "line.module.count" << "within 255";
        QTest::newRow("interval") << QByteArray("interval_ms = 0") << QByteArray("interval_ms = -1") << 16
                                  << "line.module.interval_ms" << "out of range";
        QTest::newRow("module without address") << QByteArray("address = 17") << QByteArray("name = \"x\"") << 21
                                                << "line.module.address" << "needs its address";
        QTest::newRow("line without module") << QByteArray("[[line.module]]\naddress = 17\n") << QByteArray() << 17
                                             << "line.module" << "no [[line.module]]";
        // TOML does not allow one name to be both an array of tables and a table. The first
        // [[line]] stays, so the changed second one is the fault; key and message are left open.
        QTest::newRow("line a table and an array") << QByteArray("[[line]]") << QByteArray("[line]") << 17 << QString()
                                                   << "";
        QTest::newRow("no lines") << GoodFile.mid(GoodFile.indexOf("[[line]]")) << QByteArray() << 0 << "line"
                                  << "nothing to read";
    }

    // Makes one bad file per row and checks the ConfigError field by field, then its text, which
    // is what a user gets to read.
    void badFile()
    {
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, to);
        QFETCH(int, line);
        QFETCH(QString, key);
        QFETCH(QString, says);
        QByteArray content = GoodFile;
        // Catches a row whose search text no longer occurs in GoodFile. Without it lastIndexOf
        // would give -1, and the replacement would not make the intended file.
        QVERIFY(content.contains(from));
        // The last occurrence, so the second line or module is the one made bad where it counts.
        content.replace(content.lastIndexOf(from), from.size(), to);
        const QString path = write(QStringLiteral("bad.toml"), content);
        const auto read = service::readConfig(path);
        // If the reader accepts the file, the failure prints the whole edited content, which shows
        // what was wrongly let through.
        QVERIFY2(std::holds_alternative<ConfigError>(read), content.constData());
        const ConfigError &error = std::get<ConfigError>(read);
        QCOMPARE(error.file, path);
        if (line > 0)
            QCOMPARE(error.line, line);
        if (!key.isEmpty())
            QCOMPARE(error.key, key);
        // An empty says is contained in any text, so such rows check nothing here.
        QVERIFY2(error.text().contains(says), qPrintable(error.text()));
        // The path followed by a colon must come first, also for an error without a line.
        QVERIFY(error.text().startsWith(path + QLatin1Char(':')));
    }

    // The package's commented example is a good file.
    void packagedExample()
    {
        // QT6400K_SOURCE_DIR must expand to a string literal, as it is joined to the rest of the
        // path at compile time. The example is read from the source tree, so an edit to it that
        // breaks the reader's rules fails here.
        const auto read = service::readConfig(QStringLiteral(QT6400K_SOURCE_DIR "/packaging/qt6400d.toml"));
        if (const auto *error = std::get_if<ConfigError>(&read))
            QFAIL(qPrintable(error->text()));
        QCOMPARE(std::get<Config>(read).lines.size(), 2);
    }

    void unreadableFile()
    {
        // No test writes this name into the folder, so the file does not exist. The reader has to
        // return a ConfigError that begins with the path, just as for a file with bad content.
        const auto read = service::readConfig(dir_.filePath(QStringLiteral("absent.toml")));
        QVERIFY(std::holds_alternative<ConfigError>(read));
        QVERIFY(std::get<ConfigError>(read).text().startsWith(dir_.filePath(QStringLiteral("absent.toml"))));
    }
};

// The guiless main sets up a QCoreApplication, so the test needs no display. The moc include after
// it is required because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestServiceConfig)
#include "tst_serviceconfig.moc"
