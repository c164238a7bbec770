// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one road every request and reply takes: the common send steps, the rule that one exchange
// is on the line at a time, and the traffic record with its statistics.

#include "link/linkstate.h"
#include "link/traffic.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>
#include <functional>
#include <optional>
#include <vector>

namespace rtu {

class SerialComm;

// A request as its sender describes it; the road does the rest.
struct Request {
    RequestKind kind = RequestKind::None;
    QByteArray frame;     // every byte on the line, a trailing 0x00 included
    int crcAt = 6;        // offset of CrcLow in frame
    int shown = -1;       // bytes that txtCommand shows; -1 all
    qint16 replyLength = 0; // ReplyLength for the dispatcher
    int threshold = 0;      // receive threshold
    bool setsReply = true;  // false: ReplyLength and the threshold stay as they are
    std::optional<int> inputLen; // read length set after the threshold, where the sender has one
    int awaited = 0;        // bytes of the complete reply
    int timeoutMs = 1000;   // how long the exchange stays open without its complete reply
    // Standard: the send steps of every operation (command shown, then the image and the write;
    // with the port closed imgNotConnected and no write). Read: the two temperature reads
    // write first and show the command after; a closed port is their caller's business.
    enum class Steps { Standard, Read } steps = Steps::Standard;
    // ForReplies: the port is readied for replies first (binary input, whole reads, both
    // buffers emptied, receive event from the first byte) as the serial-number write does.
    enum class Preparation { None, ForReplies } preparation = Preparation::None;
    // After an exchange that ended without its whole reply the next request waits until this
    // long after this one and then this long with no byte, so a late reply runs out first. A
    // request whose reply names who answers it (the bus scan's, each to its own address) may
    // wait less.
    int lateBoundMs = 400;
    int lateSilenceMs = 100;
    // A probe of the bus scan: shown with the traffic, but neither counted in the link's
    // statistics nor taken for a reading.
    bool probe = false;
};

class Road : public QObject {
    Q_OBJECT
public:
    // The window's requests: a late reply is let run out for at least this long after the old
    // request, and then this long with no byte, before the next request goes.
    static constexpr int LateReplyBoundMs = 400;
    static constexpr int LateReplySilenceMs = 100;

    Road(SerialComm &port, LinkState &state, QObject *parent = nullptr);

    // The window's side of a send: txtCommand, and imgConnected/imgNotConnected.
    std::function<void(const QString &commandText)> showCommand;
    std::function<void(bool portOpen)> showPortImage;

    // Returns when no exchange is open and no late reply can still come, processing events in
    // the meantime; at once when the line is free. False when the program is quitting.
    bool awaitLine();
    bool lineFree() const;

    // The send steps in their order (CrcLow/CrcHigh, ReplyLength, CommandText, threshold,
    // txtCommand, image, write). Returns the exchange's id, 0 when nothing was written.
    quint64 send(const Request &request);

    // True while no request has been written since the exchange id.
    bool isLatest(quint64 id) const { return id != 0 && id == lastId_; }
    // True while exchange id is open (written, reply not complete, time not up).
    bool isOpen(quint64 id) const { return open_ && open_->record.id == id; }

    const TrafficStats &stats() const { return stats_; }
    void resetStats();

signals:
    void requestWritten(const rtu::TrafficChunk &chunk);
    void bytesReceived(const rtu::TrafficChunk &chunk);
    void exchangeClosed(const rtu::ExchangeRecord &record);

private:
    struct Open {
        ExchangeRecord record;
        qint64 sentUs = 0;
        int timeoutMs = 0;
    };
    quint64 write(const Request &request);
    void onWritten(qint64 bytes);
    void onReceived(const QByteArray &bytes);
    void close(CloseReason reason);
    void countClosed(const ExchangeRecord &record);
    TrafficChunk chunk(Direction direction, const QByteArray &bytes) const;

    SerialComm &port_;
    LinkState &state_;
    std::optional<Open> open_;
    QTimer deadline_;
    quint64 lastId_ = 0;
    qint64 pendingWrite_ = 0;     // bytes of the open request not yet reported written
    bool lastComplete_ = true;    // the last exchange got its whole reply
    qint64 lastRequestUs_ = 0;
    qint64 lastByteUs_ = 0;
    qint64 lateBoundUs_ = LateReplyBoundMs * 1000;
    qint64 lateSilenceUs_ = LateReplySilenceMs * 1000;
    TrafficStats stats_;
    std::vector<qint64> roundTrips_;
};

// Fills a reply record's verdict from its bytes and the length awaited.
void judgeReply(ExchangeRecord &record);

} // namespace rtu
