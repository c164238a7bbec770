// SPDX-License-Identifier: GPL-3.0-or-later
#include "sparkplughost.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

namespace testsupport {

// Runs a Node.js script as a child process and turns the JSON lines it prints into messages a test
// can query. The constructor starts it; waitSubscribed(), messages() and ofType() go through
// take(), which drains standard output into pending_ and appends the parsed messages to messages_.
// Nothing is parsed between those calls, so the list grows only when it is asked for.
QString SparkplugMessage::type() const
{
    return topic.section(QLatin1Char('/'), 2, 2);
}

QString SparkplugMessage::device() const
{
    return topic.section(QLatin1Char('/'), 4, 4);
}

QJsonObject SparkplugMessage::metric(const QString &name) const
{
    for (const QJsonValue &m : payload.value(QStringLiteral("metrics")).toArray()) {
        if (m.toObject().value(QStringLiteral("name")).toString() == name)
            return m.toObject();
    }
    return {};
}

QString SparkplugHost::script()
{
    return qEnvironmentVariable("SPARKPLUG_HOST");
}

SparkplugHost::SparkplugHost(int brokerPort, const QString &group, const QString &hostId)
{
    QStringList args{script(), QStringLiteral("mqtt://127.0.0.1:%1").arg(brokerPort), group};
    if (!hostId.isEmpty())
        args.append(hostId);
    process_.start(QStringLiteral("node"), args);
    process_.waitForStarted(5000);
}

SparkplugHost::~SparkplugHost()
{
    if (process_.state() == QProcess::Running) {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(3000)) {
            process_.kill();
            process_.waitForFinished(2000);
        }
    }
}

void SparkplugHost::take()
{
    pending_ += process_.readAllStandardOutput();
    qsizetype end = 0;
    // A read may end in the middle of a line: what follows the last newline stays in pending_
    // until a later call completes it.
    while ((end = pending_.indexOf('\n')) >= 0) {
        const QJsonObject line = QJsonDocument::fromJson(pending_.left(end)).object();
        pending_.remove(0, end + 1);
        if (line.value(QStringLiteral("event")).toString() == QLatin1String("subscribed"))
            subscribed_ = true;
        // Text that is not a JSON object parses to an empty one and is dropped here too.
        if (!line.contains(QStringLiteral("topic")))
            continue;
        messages_.append({line.value(QStringLiteral("topic")).toString(), line.value(QStringLiteral("retained")).toBool(),
                          line.value(QStringLiteral("payload")).toObject()});
    }
}

bool SparkplugHost::waitSubscribed(int timeoutMs)
{
    // The wait also ends when the process does, so a script that fails at once does not use up the
    // timeout; the final subscribed_ tells the two apart.
    return QTest::qWaitFor([this] {
        take();
        return subscribed_ || !isRunning();
    }, timeoutMs) && subscribed_;
}

const QList<SparkplugMessage> &SparkplugHost::messages()
{
    take();
    return messages_;
}

QList<SparkplugMessage> SparkplugHost::ofType(const QString &type)
{
    QList<SparkplugMessage> found;
    for (const SparkplugMessage &m : messages()) {
        if (m.type() == type)
            found.append(m);
    }
    return found;
}

void SparkplugHost::command(const QByteArray &line)
{
    process_.write(line + '\n');
}

QString SparkplugHost::errors()
{
    return QString::fromUtf8(process_.readAllStandardError());
}

} // namespace testsupport
