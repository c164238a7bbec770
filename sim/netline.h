// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The simulator behind the network: a serial device server that passes the bytes through
// (raw RTU over TCP), or a Modbus TCP gateway that turns MBAP requests into RTU frames for the
// module and its RTU replies back into MBAP. One client at a time, as a device server: a
// second is closed at once, without a byte, while the first stays connected.

#include "line.h"

#include "wire/mbap.h"

#include <QHostAddress>

class QTcpServer;
class QTcpSocket;

namespace sim {

class NetLine : public Line {
    Q_OBJECT
public:
    enum class Kind { Raw, ModbusTcp };

    explicit NetLine(Kind kind);
    ~NetLine() override;

    // hostPort: HOST:PORT or [V6]:PORT, HOST an address or localhost; port 0 takes a free one.
    bool listen(const QString &hostPort, QString *error);

    QString path() const override;
    bool isPty() const override { return false; }
    int speed() const override { return 0; }
    void write(const QByteArray &bytes) override;

private:
    void accept();
    void readable();
    void forwardReplies();

    Kind kind_;
    QTcpServer *server_;
    QTcpSocket *client_ = nullptr;
    QHostAddress host_;
    // Modbus TCP: the requests' stream, the transaction of the last one, and the module's
    // reply bytes until they make a whole frame.
    rtu::MbapStream stream_;
    quint16 transaction_ = 0;
    quint8 unit_ = 0;
    QByteArray reply_;
};

} // namespace sim
