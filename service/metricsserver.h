// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The scrape endpoint's HTTP side, in the event loop and never blocking it: GET /metrics gets
// the page, anything else 404. A bounded number of clients at a time, each with a deadline for
// the whole exchange, and a request of a bounded size, so a slow or hostile client costs the
// lines nothing and the service a few buffers at most.

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>

#include <functional>

class QTcpSocket;

namespace service {

class MetricsServer : public QObject {
    Q_OBJECT
public:
    static constexpr int MaxClients = 16;
    static constexpr int RequestBytes = 8192;
    static constexpr int ClientMs = 10000;

    // page: the body of /metrics, made at each request.
    explicit MetricsServer(std::function<QByteArray()> page, QObject *parent = nullptr);

    bool listen(const QHostAddress &address, quint16 port, QString *why);
    void close();
    quint16 port() const { return server_.serverPort(); }
    qint64 refused() const { return refused_; }

private:
    void accept();
    void take(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const QByteArray &head);
    static void reply(QTcpSocket *socket, QByteArrayView status, const QByteArray &body, bool withBody);

    std::function<QByteArray()> page_;
    QTcpServer server_;
    int clients_ = 0;
    qint64 refused_ = 0;
};

} // namespace service
