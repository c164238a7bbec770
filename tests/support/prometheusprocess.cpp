// SPDX-License-Identifier: GPL-3.0-or-later
#include "prometheusprocess.h"

#include "brokerprocess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTest>
#include <QUrl>

namespace testsupport {

// Fetches pages over a bare socket, checks a page with promtool, and runs a Prometheus child
// process that is watched through its own HTTP interface. The constructor picks the port and
// writes the configuration, start() launches the server with both and polls until it is ready, and
// query() goes through httpGet() too. So start() has to succeed before query() can return
// anything.
HttpReply httpGet(int port, const QByteArray &path, int timeoutMs)
{
    HttpReply reply;
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
    if (!socket.waitForConnected(timeoutMs))
        return reply;
    socket.write("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: */*\r\nConnection: close\r\n\r\n");
    // Blocking reads: the server is another process, and a poll would add its period to the
    // time a benchmark measures.
    QByteArray all;
    QElapsedTimer clock;
    clock.start();
    // The request asks for Connection: close, so the end of the connection marks the end of the
    // body and no length header has to be parsed.
    while (socket.state() == QAbstractSocket::ConnectedState && clock.elapsed() < timeoutMs) {
        // The clock can pass the limit after the loop's test, and a negative wait would mean no
        // limit at all, hence at least 1 ms.
        socket.waitForReadyRead(int(qMax<qint64>(1, timeoutMs - clock.elapsed())));
        all += socket.readAll();
    }
    all += socket.readAll();
    // Still connected means the time ran out: the partial answer is dropped and status stays 0.
    if (socket.state() == QAbstractSocket::ConnectedState)
        return reply;
    const qsizetype end = all.indexOf("\r\n\r\n");
    if (end < 0)
        return reply;
    reply.head = all.left(end);
    reply.body = all.mid(end + 4);
    // "HTTP/1.1 200 OK" split at spaces has "200" at index 1; a missing or non-numeric field gives
    // 0.
    reply.status = reply.head.split(' ').value(1).toInt();
    return reply;
}

int promtoolCheck(const QByteArray &page, QString *said)
{
    QProcess promtool;
    promtool.start(QStringLiteral("promtool"), {QStringLiteral("check"), QStringLiteral("metrics")});
    if (!promtool.waitForStarted(5000))
        return -1;
    promtool.write(page);
    // promtool reads its standard input to the end, so without this it would wait for more until
    // the timeout.
    promtool.closeWriteChannel();
    if (!promtool.waitForFinished(20000))
        return -1;
    *said = QString::fromUtf8(promtool.readAllStandardOutput() + promtool.readAllStandardError());
    return promtool.exitCode();
}

PrometheusProcess::PrometheusProcess(const QString &target) : port_(freeLoopbackPort())
{
    QFile config(QDir(dir_.path()).filePath(QStringLiteral("prometheus.yml")));
    if (!config.open(QIODevice::WriteOnly))
        return;
    config.write(QStringLiteral("global:\n"
                                "  scrape_interval: 1s\n"
                                "  scrape_timeout: 1s\n"
                                "scrape_configs:\n"
                                "  - job_name: qt6400d\n"
                                "    static_configs:\n"
                                "      - targets: ['%1']\n").arg(target).toUtf8());
}

PrometheusProcess::~PrometheusProcess()
{
    if (process_.state() == QProcess::Running) {
        process_.terminate();
        if (!process_.waitForFinished(10000)) {
            process_.kill();
            process_.waitForFinished(2000);
        }
    }
}

bool PrometheusProcess::start(int timeoutMs)
{
    const QDir dir(dir_.path());
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start(QStringLiteral("prometheus"),
                   {QStringLiteral("--config.file=%1").arg(dir.filePath(QStringLiteral("prometheus.yml"))),
                    QStringLiteral("--storage.tsdb.path=%1").arg(dir.filePath(QStringLiteral("data"))),
                    QStringLiteral("--web.listen-address=127.0.0.1:%1").arg(port_)});
    if (!process_.waitForStarted(5000))
        return false;
    // The wait also ends when the child exits, so a failed launch doesn't use up timeoutMs; the
    // second state test then tells ready from exited.
    return QTest::qWaitFor([this] {
        return process_.state() != QProcess::Running || httpGet(port_, "/-/ready", 1000).status == 200;
    }, timeoutMs) && process_.state() == QProcess::Running;
}

QJsonArray PrometheusProcess::query(const QString &expression)
{
    // Encoded because an expression may hold braces, quotes or a plus sign, which a query string
    // would misread.
    const HttpReply reply = httpGet(port_, "/api/v1/query?query=" + QUrl::toPercentEncoding(expression));
    const QJsonObject answer = QJsonDocument::fromJson(reply.body).object();
    return answer.value(QStringLiteral("data")).toObject().value(QStringLiteral("result")).toArray();
}

QString PrometheusProcess::log()
{
    // Takes the output out of the buffer, so a second call returns only what came since.
    return QString::fromUtf8(process_.readAll());
}

} // namespace testsupport
