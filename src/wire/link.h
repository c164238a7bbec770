// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the serial component sits on: a serial device or a TCP connection. A link moves bytes
// and says when it is gone; the receive buffer, thresholds and events are the component's, the
// same over every link.

#include "modbus/traffic.h"

#include <QByteArray>
#include <QObject>
#include <QString>

namespace rtu {

// Why an open failed, or why an open link was lost, for callers that word it themselves.
enum class LinkFailure {
    None,
    Absent, NotSerial, NoPermission, Busy, Unsupported, // a serial device
    Refused, Unreachable, NotResolved, TimedOut,        // a network link: its open; Refused
                                                        // also a peer that answered with words
                                                        // and closed
    ClosedByPeer, Reset, Silent,                        // a network link lost: FIN, RST, or
                                                        // nothing acknowledged any more
    Other,
};

struct LineSettings {
    qint32 baud = 9600;
    char parity = 'N';
    int dataBits = 8;
    int stopBits = 1; // 3 stands for one and a half
};

class Link : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // False with failure() and error() set; error() is the operator's text.
    virtual bool open() = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // A serial line takes them; a network link has none and keeps them unused.
    virtual void applyLine(const LineSettings &line) { Q_UNUSED(line); }
    virtual bool isNetwork() const { return false; }
    virtual Framing framing() const { return Framing::Rtu; }

    virtual qint64 bytesAvailable() const = 0;
    virtual QByteArray readAll() = 0;
    // Drops what the system holds beyond readAll(), where the link can.
    virtual void discardInput() {}
    virtual void discardOutput() {}
    // Hands the bytes on at once; false when the link refused them.
    virtual bool write(const QByteArray &bytes) = 0;
    // A reader that knows how many bytes it still awaits lets the system hold them back until
    // that many are in, where the link can: a reply paced a byte at a time then wakes the
    // reader once, not at every byte. 1 (the default) hands on every byte as it comes.
    virtual void wakeAfter(int bytes) { Q_UNUSED(bytes); }
    // Back to every byte, with what the system held meanwhile taken in now (readyRead
    // follows before this returns when it held any).
    virtual void pullIn() {}

    LinkFailure failure() const { return failure_; }
    QString error() const { return error_; }

signals:
    void readyRead();
    // Bytes of what write() was given that have gone onto the line.
    void bytesWritten(qint64 bytes);
    // The link closed itself; reason is the operator's text.
    void lost(const QString &reason);
    // Bytes that came but answer no request of ours (Modbus TCP replies that do not match).
    void strayReceived(const QByteArray &bytes);

protected:
    void setFailure(LinkFailure failure, const QString &error)
    {
        failure_ = failure;
        error_ = error;
    }

private:
    LinkFailure failure_ = LinkFailure::None;
    QString error_;
};

} // namespace rtu
