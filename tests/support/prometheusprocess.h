// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Debian's Prometheus as a child process with a configuration and storage of its own in a
// temporary folder, scraping one target every second, and its query API; a plain HTTP GET for
// the endpoint itself; promtool's check of a page.

#include <QByteArray>
#include <QJsonArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace testsupport {

struct HttpReply {
    int status = 0;       // 0: no answer
    QByteArray head;
    QByteArray body;
};

// GET path from 127.0.0.1:port, the connection closed by the server after its answer.
HttpReply httpGet(int port, const QByteArray &path, int timeoutMs = 5000);

// promtool check metrics on the page: its exit code (0: good) and what it said.
int promtoolCheck(const QByteArray &page, QString *said);

class PrometheusProcess {
public:
    // target: HOST:PORT of the endpoint, scraped every second.
    explicit PrometheusProcess(const QString &target);
    ~PrometheusProcess();

    bool start(int timeoutMs = 20000);
    // The result of an instant query ("data.result"), empty when the query failed.
    QJsonArray query(const QString &expression);
    QString log();

private:
    QTemporaryDir dir_;
    QProcess process_;
    int port_ = 0;
};

} // namespace testsupport
