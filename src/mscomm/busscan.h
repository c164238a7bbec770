// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Which bus addresses and baud rates a module answers at. Every address of the plan at every
// rate gets one register read (function 4, channel 1, start 1, count 1) over the road, as any
// request does, and waits 100 ms after the request's last byte for a reply that passes its
// checks; the wait ends as soon as the reply is in. The scan runs from the event loop, one
// exchange after the other, and gives the port back as it found it.

#include "modbus/replycheck.h"
#include "mscomm/road.h"

#include <QList>
#include <QObject>

namespace rtu {

class SerialComm;

struct ScanPlan {
    int first = 1;
    int last = 249;
    QList<int> bauds{9600, 19200};
    int count() const { return first > last ? 0 : int(bauds.size()) * (last - first + 1); }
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
    ReplyFault fault = ReplyFault::Short;
    quint8 exceptionCode = 0;
    quint8 answeredBy = 0; // the address byte of the reply
};

enum class ScanEnd { Done, Cancelled, PortLost };

class BusScan : public QObject {
    Q_OBJECT
public:
    static constexpr int ReplyWaitMs = 100;
    static constexpr int MaxAddress = 249;

    BusScan(SerialComm &port, Road &road, QObject *parent = nullptr);

    // False, and nothing sent, when a scan runs, the plan holds no address or an address
    // outside 1..249, or the port is closed.
    bool start(const ScanPlan &plan);
    // The exchange on the line runs out (at most its wait), then the scan ends.
    void cancel();
    bool running() const { return running_; }

    // The request to address at the start of the scan: bytes as on the line.
    static QByteArray probe(quint8 address);

signals:
    void probing(int address, int baud);
    void progress(int done, int total);
    void found(const rtu::ScanHit &hit);
    void misfit(const rtu::ScanMisfit &misfit);
    void finished(rtu::ScanEnd end, int hits);

private:
    struct Saved {
        QString settings;
        int threshold = 0;
        int inputLen = 0;
        int inputMode = 0;
    };
    void next();
    void scheduleNext();
    void onClosed(const ExchangeRecord &record);
    void finish(ScanEnd end);
    static QString lineSettings(int baud);

    SerialComm &port_;
    Road &road_;
    ScanPlan plan_;
    Saved saved_;
    int done_ = 0;
    int hits_ = 0;
    int baud_ = 0;
    quint64 pending_ = 0;
    bool running_ = false;
    bool cancelled_ = false;
    bool lost_ = false;
};

} // namespace rtu

Q_DECLARE_METATYPE(rtu::ScanHit)
Q_DECLARE_METATYPE(rtu::ScanMisfit)
