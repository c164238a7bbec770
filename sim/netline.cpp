// SPDX-License-Identifier: GPL-3.0-or-later
#include "netline.h"

#include "modbus/framecodec.h"
#include "modbus/replycheck.h"

#include <QTcpServer>
#include <QTcpSocket>

namespace sim {

namespace {

// Bytes of the RTU reply that starts with these, once its header tells; 0 while it cannot.
int replyLength(const QByteArray &reply)
{
    if (reply.size() < 3)
        return 0;
    const quint8 fn = quint8(reply[1]);
    if (fn & 0x80)
        return 5;
    if (fn == 0x03 || fn == 0x04)
        return 5 + quint8(reply[2]);
    // The module's own replies: the shortest head whose CRC checks is the frame.
    for (int n = 4; n <= reply.size(); ++n) {
        if (rtu::crcChecks(reply.left(n)))
            return n;
    }
    return 0;
}

} // namespace

NetLine::NetLine(Kind kind) : kind_(kind), server_(new QTcpServer(this))
{
    connect(server_, &QTcpServer::newConnection, this, &NetLine::accept);
}

NetLine::~NetLine() = default;

bool NetLine::listen(const QString &hostPort, QString *error)
{
    const qsizetype colon = hostPort.lastIndexOf(QLatin1Char(':'));
    QString host = colon < 0 ? QString() : hostPort.left(colon);
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    bool ok = false;
    const int port = hostPort.mid(colon + 1).toInt(&ok);
    if (host == QLatin1String("localhost"))
        host_ = QHostAddress(QHostAddress::LocalHost);
    else
        host_.setAddress(host);
    if (colon < 0 || host_.isNull() || !ok || port < 0 || port > 65535) {
        *error = QStringLiteral("wants HOST:PORT with HOST an address or localhost, not \"%1\"").arg(hostPort);
        return false;
    }
    if (!server_->listen(host_, quint16(port))) {
        *error = QStringLiteral("cannot listen on %1: %2").arg(hostPort, server_->errorString());
        return false;
    }
    return true;
}

QString NetLine::path() const
{
    const QString scheme = kind_ == Kind::Raw ? QStringLiteral("tcp://") : QStringLiteral("modbus-tcp://");
    const QString host = host_.protocol() == QAbstractSocket::IPv6Protocol
        ? QStringLiteral("[%1]").arg(host_.toString()) : host_.toString();
    return QStringLiteral("%1%2:%3").arg(scheme, host).arg(server_->serverPort());
}

void NetLine::accept()
{
    while (QTcpSocket *socket = server_->nextPendingConnection()) {
        if (client_) {
            socket->close();
            socket->deleteLater();
            continue;
        }
        client_ = socket;
        // Each piece of a reply leaves when it is written, as bytes leave a device server.
        client_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        connect(client_, &QTcpSocket::readyRead, this, &NetLine::readable);
        connect(client_, &QTcpSocket::disconnected, this, [this, socket] {
            if (client_ == socket)
                client_ = nullptr;
            socket->deleteLater();
            stream_.clear();
            reply_.clear();
        });
    }
}

void NetLine::readable()
{
    const QByteArray bytes = client_->readAll();
    if (kind_ == Kind::Raw) {
        emit received(bytes);
        return;
    }
    QByteArray garbage;
    for (const rtu::MbapAdu &adu : stream_.feed(bytes, &garbage)) {
        if (adu.protocol != 0)
            continue;
        transaction_ = adu.transaction;
        unit_ = adu.unit;
        reply_.clear();
        // The gateway's side of the module's line: the frame with its CRC, as the module reads it.
        QByteArray frame = char(adu.unit) + adu.pdu;
        rtu::putCrc(frame, qint16(frame.size() - 1));
        emit received(frame);
    }
}

void NetLine::write(const QByteArray &bytes)
{
    if (!client_)
        return;
    if (kind_ == Kind::Raw) {
        client_->write(bytes);
        return;
    }
    reply_ += bytes;
    forwardReplies();
}

// A gateway passes on a reply once it is whole and its CRC checks; one it cannot check (cut
// short, a bad CRC) goes nowhere, and the tool sees no reply.
void NetLine::forwardReplies()
{
    for (int n = replyLength(reply_); n > 0 && reply_.size() >= n; n = replyLength(reply_)) {
        const QByteArray frame = reply_.left(n);
        reply_.remove(0, n);
        if (!rtu::crcChecks(frame))
            continue;
        QByteArray adu;
        const QByteArray pdu = frame.mid(1, n - 3);
        adu.append(char(transaction_ >> 8)).append(char(transaction_ & 0xFF));
        adu.append('\0').append('\0');
        adu.append(char((pdu.size() + 1) >> 8)).append(char((pdu.size() + 1) & 0xFF));
        // A Modbus TCP server answers with the request's unit id (250 for the address read,
        // whichever module answered it).
        adu.append(char(unit_)).append(pdu);
        client_->write(adu);
    }
}

} // namespace sim
