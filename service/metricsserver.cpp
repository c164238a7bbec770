// SPDX-License-Identifier: GPL-3.0-or-later
#include "metricsserver.h"

#include <QTcpSocket>
#include <QTimer>

namespace service {

namespace {

// Serves one page over HTTP from Qt's socket signals. A new connection is counted and given a
// deadline, its bytes are gathered until the head is complete, then the request line picks the
// answer, which is written once before the connection closes. What has arrived so far and whether
// an answer went out are kept as properties on the socket itself, so they vanish with it.
constexpr QByteArrayView ContentType = "text/plain; version=0.0.4; charset=utf-8";

} // namespace

// page is called later, from the event loop, so whatever it captures must live as long as this
// server.
MetricsServer::MetricsServer(std::function<QByteArray()> page, QObject *parent)
    : QObject(parent), page_(std::move(page))
{
    connect(&server_, &QTcpServer::newConnection, this, &MetricsServer::accept);
}

// why is written only on failure and must not be null.
bool MetricsServer::listen(const QHostAddress &address, quint16 port, QString *why)
{
    if (server_.listen(address, port))
        return true;
    *why = server_.errorString();
    return false;
}

void MetricsServer::close()
{
    server_.close();
}

void MetricsServer::accept()
{
    // One newConnection signal can stand for several waiting clients, so the queue is emptied each
    // time.
    while (QTcpSocket *socket = server_.nextPendingConnection()) {
        // Past the bound a client is turned away at once; it leaves nothing behind.
        if (clients_ >= MaxClients) {
            ++refused_;
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // Paired with the decrement on disconnected below. A refused client never gets that
        // handler, so it is not counted down either.
        ++clients_;
        // Runs from the moment of acceptance and is not restarted by arriving bytes, so sending
        // slowly gains no time. As the socket's child it is deleted with it.
        auto *deadline = new QTimer(socket);
        deadline->setSingleShot(true);
        connect(deadline, &QTimer::timeout, socket, &QTcpSocket::abort);
        deadline->start(ClientMs);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { take(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            --clients_;
            socket->deleteLater();
        });
        // Bytes may have come before readyRead was connected; without this call they could lie
        // unread until the deadline.
        take(socket);
    }
}

// The request's head, up to its empty line; its body, if any, is not needed.
void MetricsServer::take(QTcpSocket *socket)
{
    if (socket->property("answered").toBool()) {
        socket->readAll();
        return;
    }
    // A head may come in pieces: "GET /met" is kept, and "rics HTTP/1.1" with the empty line
    // completes it on a later call.
    QByteArray head = socket->property("head").toByteArray() + socket->readAll();
    qsizetype end = head.indexOf("\r\n\r\n");
    if (end < 0)
        end = head.indexOf("\n\n");
    // 8192 bytes without an empty line still wait for more; 8193 get the 431 below.
    if (end < 0 && head.size() <= RequestBytes) {
        socket->setProperty("head", head);
        return;
    }
    socket->setProperty("head", QVariant());
    socket->setProperty("answered", true);
    if (end < 0) {
        reply(socket, "431 Request Header Fields Too Large", "request too large\n", true);
        return;
    }
    answer(socket, head.left(end));
}

void MetricsServer::answer(QTcpSocket *socket, const QByteArray &head)
{
    const qsizetype lineEnd = head.indexOf('\n');
    // trimmed() drops the carriage return. Two spaces in a row make an empty fourth word, hence a
    // 400.
    const QList<QByteArray> words = (lineEnd < 0 ? head : head.left(lineEnd)).trimmed().split(' ');
    if (words.size() != 3 || !words[2].startsWith("HTTP/1.")) {
        reply(socket, "400 Bad Request", "bad request\n", true);
        return;
    }
    const QByteArray &method = words[0];
    const qsizetype query = words[1].indexOf('?');
    const QByteArray path = query < 0 ? words[1] : words[1].left(query);
    // The path is judged before the method: POST /other gets 404, POST /metrics gets 405.
    if (path != "/metrics") {
        reply(socket, "404 Not Found", "only /metrics is here\n", method != "HEAD");
        return;
    }
    if (method != "GET" && method != "HEAD") {
        reply(socket, "405 Method Not Allowed", "GET /metrics\n", true);
        return;
    }
    // HEAD makes the page too, since its Content-Length must be that of the GET answer.
    reply(socket, "200 OK", page_(), method == "GET");
}

// One answer a connection, then closed once it is written: Qt writes it as the client takes it.
void MetricsServer::reply(QTcpSocket *socket, QByteArrayView status, const QByteArray &body, bool withBody)
{
    QByteArray out;
    out.reserve(body.size() + 160);
    out.append("HTTP/1.1 ").append(status).append("\r\nContent-Type: ");
    out.append(status.startsWith("200") ? ContentType : QByteArrayView("text/plain; charset=utf-8"));
    out.append("\r\nContent-Length: ").append(QByteArray::number(body.size())).append("\r\nConnection: close\r\n\r\n");
    if (withBody)
        out.append(body);
    socket->write(out);
    socket->disconnectFromHost();
}

} // namespace service
