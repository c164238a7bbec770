// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one road every request and reply takes: the common send steps, the rule that one exchange
// is on the line at a time, and the traffic record with its statistics.
//
// The command-line tool's exchanger (exchanger.h) keeps the same rule, with the same quiet line
// between exchanges (quietline.h) and the same reply checks; on purpose it differs in this: the
// window's operations wait a fixed time for every reply and never retry, so the road only
// records when a reply came and never ends an operation's wait, while the exchanger ends with
// the reply and retries. A whole reply is therefore watched until the next request goes out or
// its hold ends: bytes after it make it doubtful, and bytes after the hold belong to nobody.

#include "mscomm/linkstate.h"
#include "exchange/quietline.h"
#include "modbus/traffic.h"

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
    // the meantime; at once when the line is free. A line that never falls quiet is given up on
    // QuietLine::LongestWaitMs after the silence was due (lineNeverQuiet). False when the
    // program is quitting.
    bool awaitLine();
    bool lineFree() const;

    // The send steps in their order (CrcLow/CrcHigh, ReplyLength, CommandText, threshold,
    // txtCommand, image, write). Returns the exchange's id, 0 when nothing was written.
    quint64 send(const Request &request);

    // True while no request has been written since the exchange id.
    bool isLatest(quint64 id) const { return id != 0 && id == lastId_; }
    quint64 latest() const { return lastId_; }
    // True while exchange id is open (written, reply not complete, time not up).
    bool isOpen(quint64 id) const { return open_ && open_->record.id == id; }
    // True once bytes beyond its whole reply came for exchange id before the next request.
    bool isDoubtful(quint64 id) const { return id != 0 && id == doubtfulId_; }

    const TrafficStats &stats() const { return stats_; }
    void resetStats();

signals:
    void requestWritten(const rtu::TrafficChunk &chunk);
    void bytesReceived(const rtu::TrafficChunk &chunk);
    // The exchange's reply is complete, or its time is up.
    void exchangeClosed(const rtu::ExchangeRecord &record);
    // Bytes came after the whole reply of a closed exchange: record's verdict is Doubtful.
    void exchangeDoubtful(const rtu::ExchangeRecord &record);
    // Nothing more can change the record: the next request went out or the hold ended (at once
    // for an exchange without its whole reply). What keeps readings reads this.
    void exchangeSettled(const rtu::ExchangeRecord &record);
    // A wait for a quiet line gave up and the request goes out all the same.
    void lineNeverQuiet(int strayBytes);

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
    void endHold();
    void settle();
    void noteAfterReply(TrafficChunk &chunk);
    void startHold();
    void countClosed(const ExchangeRecord &record);
    TrafficChunk chunk(Direction direction, const QByteArray &bytes) const;

    SerialComm &port_;
    LinkState &state_;
    std::optional<Open> open_;
    std::optional<ExchangeRecord> held_; // closed with its whole reply, not yet settled
    QTimer deadline_;
    QTimer hold_;                 // the last exchange's hold: late bytes after it are extra
    int holdMs_ = 0;
    bool holding_ = false;
    quint64 lastId_ = 0;
    quint64 doubtfulId_ = 0;
    qint64 pendingWrite_ = 0;     // bytes of the open request not yet reported written
    QuietLine line_;
    qint64 lastRequestUs_ = 0;
    qint64 lateBoundUs_ = LateReplyBoundMs * 1000;
    qint64 lateSilenceUs_ = LateReplySilenceMs * 1000;
    int strayBytes_ = 0;          // received with no exchange open since the last request
    TrafficStats stats_;
    std::vector<qint64> roundTrips_;
};

// Fills a reply record's verdict (and exception code) from the checks of checkReply.
void judgeReply(ExchangeRecord &record);

} // namespace rtu
