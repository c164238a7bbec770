// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window's send steps: every request of the window's features goes out through here (the
// command shown, the receive threshold and reply length set for the dispatcher, the image, the
// write), and its exchange runs on the one exchange engine (exchange/exchanger.h) with the
// window's policy: the fixed waits of its operations, no retries, the reply watched until the
// next request goes out or its hold ends. The replies themselves reach the features through the
// serial component, as they always have; the engine records and judges them.

#include "exchange/exchanger.h"
#include "mscomm/linkstate.h"
#include "modbus/traffic.h"

#include <QByteArray>
#include <QObject>
#include <functional>
#include <optional>

namespace rtu {

class SerialComm;

// A request as its sender describes it; the road does the rest.
struct Request {
    RequestKind kind = RequestKind::None;
    QByteArray frame;     // every byte on the line, a trailing 0x00 included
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
    // long after this one and then this long with no byte, so a late reply runs out first.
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

    // The send steps in their order (ReplyLength, CommandText, threshold, txtCommand, image,
    // write). Returns the exchange's id, 0 when nothing was written.
    quint64 send(const Request &request);

    // The send steps of a request that leaves ReplyLength and the threshold as they are, up to
    // the write: txtCommand and the image (the bus scan's probes).
    void showRequest(const QByteArray &frame);

    // True while no request has been written since the exchange id.
    bool isLatest(quint64 id) const { return engine_.isLatest(id); }
    quint64 latest() const { return engine_.latest(); }
    // True while exchange id is open (written, reply not complete, time not up).
    bool isOpen(quint64 id) const { return engine_.isOpen(id); }
    // The reply of exchange id is not to be trusted: bytes followed it before the next
    // request, or it came while the line was out of step and has not been confirmed.
    bool isDoubtful(quint64 id) const { return engine_.isDoubtful(id); }

    const TrafficStats &stats() const { return engine_.stats(); }
    void resetStats() { engine_.resetStats(); }
    Exchanger &engine() { return engine_; }

signals:
    void requestWritten(const rtu::TrafficChunk &chunk);
    void bytesReceived(const rtu::TrafficChunk &chunk);
    // The exchange's reply is complete, or its time is up.
    void exchangeClosed(const rtu::ExchangeRecord &record);
    // Bytes came after the whole reply, or inside its guard: record's verdict is Doubtful.
    void exchangeDoubtful(const rtu::ExchangeRecord &record);
    // Nothing more can change the record: the next request went out, the hold ended, or the
    // guard passed. What keeps readings reads this.
    void exchangeSettled(const rtu::ExchangeRecord &record);
    // A wait for a quiet line gave up and the request goes out all the same.
    void lineNeverQuiet(int strayBytes);

private:
    quint64 write(const Request &request);
    void onReceived(const TrafficChunk &chunk);

    SerialComm &port_;
    LinkState &state_;
    Exchanger engine_;
};

} // namespace rtu
