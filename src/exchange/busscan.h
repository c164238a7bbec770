// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Which bus addresses and baud rates a module answers at. Every address of the plan at every
// rate gets one register read (channel 1, start 1, count 1) on the exchange engine, as any
// request does, and waits for a reply that passes its checks; the wait ends as soon as the
// reply is in. The scan runs from the event loop, one exchange after the other, and gives the
// line its own settings back when it ends. The window and qt6400ctl scan with it.

#include "exchange/exchanger.h"
#include "wire/link.h"

#include <QList>
#include <QObject>
#include <functional>

namespace rtu {

class Port;

struct ScanPlan {
    int first = 1;
    int last = 249;
    QList<int> addresses; // when not empty, these instead of first to last, in this order
    QList<int> bauds{9600, 19200};
    quint8 function = 4;
    // The wait after the probe's last byte, and the tries of each probe.
    int replyWaitMs = 100;
    int retries = 0;
    QList<int> addressList() const;
    int count() const { return int(bauds.size() * addressList().size()); }
};

struct ScanHit {
    int address = 0;
    int baud = 0;
    quint16 value = 0; // the register read
};

// Bytes came back from the probe of address at baud, but not the reply it asks for: a module
// may be there all the same (an exception proves one is; a bad CRC at one rate is the usual
// sign of wrong line settings).
struct ScanMisfit {
    int address = 0;
    int baud = 0;
    ReplyVerdict verdict = ReplyVerdict::Short;
    quint8 exceptionCode = 0;
    quint8 answeredBy = 0; // the address byte of the reply
    int attempts = 1;
};

enum class ScanEnd { Done, Cancelled, PortLost };

class BusScan : public QObject {
    Q_OBJECT
public:
    static constexpr int ReplyWaitMs = 100;
    static constexpr int MaxAddress = 249;

    BusScan(Exchanger &engine, Port &port, QObject *parent = nullptr);

    // How the line is switched to a baud rate (and back, with the settings text it had);
    // by default the port's own line settings. The window's serial component keeps its own.
    std::function<void(int baud)> switchBaud;
    std::function<void()> restoreLine;
    // Called before each probe goes out (the window shows it as it shows any request).
    std::function<void(const QByteArray &frame)> beforeProbe;

    // False, and nothing sent, when a scan runs, the plan holds no address or an address
    // outside 1..249, or the port is closed.
    bool start(const ScanPlan &plan);
    // The exchange on the line runs out (at most its wait), then the scan ends.
    void cancel();
    bool running() const { return running_; }

    // The request to address: bytes as on the line.
    static QByteArray probe(quint8 address, quint8 function = 4);

signals:
    void probing(int address, int baud);
    void progress(int done, int total);
    void found(const rtu::ScanHit &hit);
    void misfit(const rtu::ScanMisfit &misfit);
    void finished(rtu::ScanEnd end, int hits);

private:
    void next();
    void scheduleNext();
    void onFinished(const ExchangeRecord &record);
    void finish(ScanEnd end);
    void endOnQuietLine();
    Exchange probeExchange(int address) const;

    Exchanger &engine_;
    Port &port_;
    ScanPlan plan_;
    QList<int> addresses_;
    LineSettings saved_;
    int done_ = 0;
    int hits_ = 0;
    int baud_ = 0;
    bool pending_ = false;
    bool running_ = false;
    bool cancelled_ = false;
    bool lost_ = false;
    ScanEnd end_ = ScanEnd::Done;
    qint64 endingFromUs_ = 0;
};

} // namespace rtu

Q_DECLARE_METATYPE(rtu::ScanHit)
Q_DECLARE_METATYPE(rtu::ScanMisfit)
