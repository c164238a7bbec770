// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A port opened by name: a serial device, or a TCP connection when the name is a network
// address (tcp://, modbus-tcp://). It reads every chunk the link has as it comes and hands it
// on; who buffers the bytes, and for whom, is the business of those above it: the exchange
// engine for every program, and the window's serial component for its screens.

#include "wire/link.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>

namespace rtu {

class Port : public QObject {
    Q_OBJECT
public:
    explicit Port(QObject *parent = nullptr);
    ~Port() override;

    // Opens name (a device path, tcp://HOST:PORT or modbus-tcp://HOST[:PORT]) with the line
    // settings; the port open before is closed first. False with failure() and error() set.
    bool open(const QString &name, const LineSettings &line);
    void close();
    bool isOpen() const;
    // A network link is connecting: a second open is refused meanwhile.
    bool opening() const { return opening_; }
    bool isNetwork() const;
    Framing framing() const { return isOpen() ? link_->framing() : Framing::Rtu; }
    QString name() const { return name_; }
    void applyLine(const LineSettings &line);
    const LineSettings &line() const { return line_; }

    LinkFailure failure() const { return failure_; }
    QString error() const { return error_; }

    // Hands the bytes on at once; a failed write closes the port (lost() follows).
    bool write(const QByteArray &bytes);
    // Bytes the link holds and has not handed on yet.
    qint64 bytesAvailable() const;
    // Reads what the link holds now; received() is emitted for it before this returns.
    QByteArray pull();
    // Drops what the system holds beyond what was read, where the link can.
    void discardInput();
    void discardOutput();
    // The hint of a reader that knows how many bytes it still awaits: the link may hold them
    // back until that many are in (1: every byte as it comes). pullIn() goes back to every byte
    // and hands on at once what was held.
    void wakeAfter(int bytes);
    void pullIn();

signals:
    void received(const QByteArray &chunk);
    // Bytes of what write() was given that have gone to the line.
    void bytesWritten(qint64 bytes);
    // The port closed itself; reason is the operator's text.
    void lost(const QString &reason);
    // Bytes that answer no request of ours (Modbus TCP replies that do not match).
    void strayReceived(const QByteArray &bytes);

private:
    std::unique_ptr<Link> makeLink(const QString &name);
    void drop();
    void onReadyRead();
    void onLost(const QString &reason);

    std::unique_ptr<Link> link_;
    LineSettings line_;
    QString name_;
    LinkFailure failure_ = LinkFailure::None;
    QString error_;
    bool opening_ = false;
};

} // namespace rtu
