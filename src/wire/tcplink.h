// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A TCP connection under the serial component: the only code that touches QTcpSocket.
// Raw (tcp://): the RTU bytes go into the stream exactly as onto a serial line and every byte
// that comes is handed on, whatever segments it came in. Modbus TCP (modbus-tcp://): each
// request goes out as an MBAP ADU; a reply that matches the open request (transaction id,
// protocol 0, unit id) is handed on as the RTU frame it stands for, any other is stray.

#include "wire/link.h"
#include "wire/mbap.h"
#include "wire/netaddress.h"

#include <QList>
#include <optional>

class QEventLoop;
class QTcpSocket;

namespace rtu {

class TcpLink : public Link {
    Q_OBJECT
public:
    Framing framing() const override { return modbus() ? Framing::Mbap : Framing::Rtu; }
    static constexpr int ConnectTimeoutMs = 3000;
    // A connection whose sent bytes stay unacknowledged this long is dead (a pulled cable
    // sends no FIN); an idle one is probed after KeepIdleS and given up after KeepCount
    // probes KeepIntervalS apart.
    static constexpr int UnacknowledgedMs = 10000;
    static constexpr int KeepIdleS = 5;
    static constexpr int KeepIntervalS = 2;
    static constexpr int KeepCount = 3;
    // The peer's last words kept to say why it closed (ser2net's "Port already in use").
    static constexpr int MaxWords = 64;

    explicit TcpLink(const NetAddress &address, QObject *parent = nullptr);
    ~TcpLink() override;

    // Connects within ConnectTimeoutMs, handling events meanwhile.
    bool open() override;
    void close() override;
    bool isOpen() const override { return open_; }
    bool isNetwork() const override { return true; }
    qint64 bytesAvailable() const override;
    QByteArray readAll() override;
    bool write(const QByteArray &bytes) override;

private:
    struct Sent {
        qint64 aduBytes = 0;   // on the wire
        qint64 frameBytes = 0; // of the RTU frame it stands for
    };
    void tune();
    void acknowledgeNow();
    void failOpen(bool timedOut);
    void onReadyRead();
    void onWritten(qint64 bytes);
    void onBroken();
    void dropWatch();
    LinkFailure lossKind() const;
    QString peerWords() const;
    bool matches(const MbapAdu &adu) const;
    bool modbus() const { return address_.kind == NetAddress::Kind::ModbusTcp; }

    NetAddress address_;
    QTcpSocket *socket_;
    QEventLoop *connecting_ = nullptr;
    bool open_ = false;
    // A second handle on the connection: Qt closes its own before it reports the end, and
    // only the kernel's state of the connection tells a close by the peer (FIN) from a reset.
    int watch_ = -1;
    QByteArray heard_; // the last bytes from the peer since our last write (raw TCP)
    // Modbus TCP only.
    MbapStream stream_;
    QByteArray frames_;          // matching replies as RTU frames, not yet read
    quint16 transaction_ = 0;
    std::optional<MbapAdu> awaited_; // the open request's header: a reply must carry it
    QList<Sent> sent_;
};

} // namespace rtu
