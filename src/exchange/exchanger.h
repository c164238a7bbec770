// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one exchange engine of every program: the window's road, qt6400ctl, qt6400d and the bus
// scan put their requests on the line through it. One exchange is on the line at a time: a
// request goes out once the line is free, its wait runs from its last byte on the line, the
// reply is the bytes up to its end (its length known from the request, five bytes once the
// function code shows a Modbus exception), and the record of the exchange is judged by the
// reply checks.
//
// A policy says how long an exchange waits and what follows one without its whole reply: the
// window waits its fixed times and never retries, the tool and the service end with the reply
// and retry. The rules of doubt are the same for all:
// - after an exchange without its whole reply in time (no reply, part of one, a stalled link)
//   or bytes that answered nothing, the line is out of step: the next whole reply counts only
//   once the line has stayed quiet after it for the late-reply guard (the hold, and as long as
//   the reply came after the request the line went out of step on: a module that takes its time
//   over each request sends the replies still due that far apart); bytes inside the guard make
//   it doubtful, and the line stays out of step; the exchange's record is closed once judged;
// - a reply followed by a whole further reply in the same read is doubtful;
// - bytes after a whole reply, before the exchange is settled, make it doubtful.
// A doubtful exchange's reply is nobody's reading.

#include "exchange/exchangestats.h"
#include "exchange/quietline.h"
#include "modbus/replycheck.h"
#include "modbus/traffic.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>
#include <optional>

namespace rtu {

class Port;

// How an exchange waits; the defaults are the reply-driven programs'.
struct ExchangePolicy {
    static constexpr int DefaultTimeoutMs = 200;
    static constexpr int DefaultRetries = 2;
    // Time allowed after the request's last byte on the line, beyond the reply's own line
    // time.
    int timeoutMs = DefaultTimeoutMs;
    int retries = DefaultRetries;
    // After an exchange without its whole reply the next request waits until this long after
    // that request went out, and then for silenceMs with no byte; -1: the timeout and the guard.
    int holdMs = -1;
    int silenceMs = -1;
    // Out of step, a reply counts once the line has stayed quiet after it for this long and, on
    // top, as long as it came after the request the line went out of step on (replies still due
    // come that far apart, or further), up to MaxGuardMs; -1: the timeout or the hold. 0: the
    // frame gap alone, for replies that name who answers them (a scan of addresses).
    int guardMs = -1;
    // The window's: the reply is watched after it has come until the next request goes out or
    // the hold ends (settled then, not at once), and its record keeps every byte of the read
    // that completed it.
    bool watchAfterReply = false;
    // The terminal may gather the bytes still awaited before it wakes the reader (fewer
    // wake-ups for a reply paced a byte at a time). The window's serial component sees every
    // chunk as the line brings it, as its receive events always have.
    bool gather = true;
};

// One request as the engine runs it.
struct Exchange {
    RequestKind kind = RequestKind::None;
    QByteArray frame;  // every byte on the line, a trailing 0x00 included
    int awaited = 0;   // bytes of the whole reply; 0: the request table's length
    bool probe = false; // a bus scan's probe: shown, but neither counted nor taken for a reading
    ExchangePolicy policy;
};

class Exchanger : public QObject {
    Q_OBJECT
public:
    static constexpr int DefaultTimeoutMs = ExchangePolicy::DefaultTimeoutMs;
    static constexpr int DefaultRetries = ExchangePolicy::DefaultRetries;
    // If the line never falls quiet (a chattering peer), the request goes out this long after
    // the silence it waited for was due; its reply check keeps noise from passing for an answer.
    static constexpr int LongestLineWaitMs = QuietLine::LongestWaitMs;
    static constexpr int MaxGuardMs = 2000;

    explicit Exchanger(Port &port, QObject *parent = nullptr);

    // The line's baud rate: character times (10 bits: start, 8 data, stop) follow from it.
    void setBaud(int baud);
    int baud() const { return baud_; }
    // The policy of the exchanges started with start() or run().
    void setPolicy(const ExchangePolicy &policy) { policy_ = policy; }
    const ExchangePolicy &policy() const { return policy_; }
    void setTimeoutMs(int ms) { policy_.timeoutMs = ms < 0 ? 0 : ms; }
    int timeoutMs() const { return policy_.timeoutMs; }
    void setRetries(int retries) { policy_.retries = retries < 0 ? 0 : retries; }
    int retries() const { return policy_.retries; }
    void setLateReplyGuardMs(int ms) { policy_.guardMs = ms; }
    // Where the record says the port is (the window's port number and the device it opened).
    void setPortLabel(int port, const QString &device);

    // Line time of n characters at the baud rate, in microseconds, rounded up.
    static qint64 charactersUs(int n, int baud);
    // The silence that must separate two frames: 3.5 character times.
    qint64 frameGapUs() const;

    // Reply-driven: waits for the line, writes, retries; finished() follows exactly once. False
    // (and nothing happens) while another exchange runs.
    bool start(RequestKind kind, const QByteArray &request);
    bool start(const Exchange &exchange);
    // One exchange to its end, in a local event loop: no spinning while it waits.
    ExchangeRecord run(RequestKind kind, const QByteArray &request);
    ExchangeRecord run(const Exchange &exchange);
    // Ends the running exchange at once (aborted); nothing when none runs.
    void abort();
    bool busy() const { return state_ != State::Idle; }

    // The window's way: the caller has waited for lineFree() itself (its waits process every
    // event) and the request is written at once. Returns the exchange's id, 0 when the port is
    // closed or an exchange runs.
    quint64 write(const Exchange &exchange);
    // No exchange is open or being confirmed, and the line has been quiet as long as it must.
    bool lineFree() const;
    // When the line is free if no byte comes meanwhile, and when a wait for it that began at
    // startedUs gives up on a line that never falls quiet.
    qint64 lineDueUs() const { return line_.dueUs(); }
    qint64 giveUpUs(qint64 startedUs) const { return line_.giveUpUs(startedUs); }
    // The wait gave up: the next request goes out all the same (lineNeverQuiet follows).
    void giveUpOnLine();
    bool outOfStep() const { return outOfStep_; }

    bool isLatest(quint64 id) const { return id != 0 && id == lastId_; }
    quint64 latest() const { return lastId_; }
    bool isOpen(quint64 id) const { return state_ == State::AwaitingReply && current_.id == id; }
    // The exchange's reply is not to be trusted: bytes followed it, or it came while the line
    // was out of step and has not been confirmed (yet).
    bool isDoubtful(quint64 id) const;

    const TrafficStats &stats() const { return stats_.figures(); }
    void resetStats() { stats_.reset(); }

signals:
    void requestWritten(const rtu::TrafficChunk &chunk);
    void bytesReceived(const rtu::TrafficChunk &chunk);
    // An attempt ended: its reply is whole, or its time is up.
    void exchangeClosed(const rtu::ExchangeRecord &record);
    // Bytes followed the reply, or came inside its guard: record's verdict is Doubtful.
    void exchangeDoubtful(const rtu::ExchangeRecord &record);
    // Nothing more can change the record. What keeps readings reads this.
    void exchangeSettled(const rtu::ExchangeRecord &record);
    // start()'s exchange is over, retries and all; the record of its last attempt.
    void finished(const rtu::ExchangeRecord &record);
    // The watch after the window's reply ended (its hold is over).
    void holdEnded();
    // A wait for a quiet line gave up and the request goes out all the same.
    void lineNeverQuiet(int strayBytes);
    // For whoever shows the line: a request written, what an attempt took as its reply (empty
    // when nothing came), and bytes that belonged to no reply: those of one wait together,
    // just before the next request goes out or the exchange ends.
    void frameSent(const QByteArray &frame, int attempt);
    void replyTaken(const QByteArray &reply, const rtu::ReplyCheck &check, int attempt);
    void strayDiscarded(const QByteArray &bytes);

private:
    enum class State { Idle, WaitingForLine, AwaitingReply, Confirming };

    void begin(const Exchange &exchange, bool driven);
    quint64 writeNow();
    void attempt();
    void checkLine();
    void onReceived(const QByteArray &chunk);
    void onWritten(qint64 bytes);
    void onLost();
    void onTimer();
    void onHoldEnd();
    void takeReply(const QByteArray &chunk, TrafficChunk &record);
    void strayBytes(const QByteArray &chunk, TrafficChunk &record);
    int stillAwaited() const;
    void hint(int bytes);
    void closeAttempt(CloseReason reason);
    void report(const ExchangeRecord &record);
    void missed();
    void confirm();
    void confirmed();
    void doubt(ExchangeRecord &record);
    void settle();
    void decide();
    void finish();
    void flushStray();
    TrafficChunk chunk(Direction direction, const QByteArray &bytes) const;
    qint64 guardUs() const;
    qint64 guardFor(qint64 paceUs) const;
    qint64 baseGuardUs() const;
    qint64 lateGuardUs(qint64 nowUs);
    qint64 latenessUs(qint64 nowUs);
    void outOfStepSince(qint64 sinceUs);
    void backInStepIfRunOut(qint64 nowUs);
    bool furtherReplyBehind() const;
    void strayCame();
    qint64 replyDeadlineUs() const;

    Port &port_;
    QTimer timer_;   // the wait for the line, the reply's deadline, the guard
    QTimer hold_;    // the window's watch after a whole reply
    State state_ = State::Idle;
    bool driven_ = false;   // started with start(): retries and finished()
    int baud_ = 19200;
    int portNumber_ = 0;
    QString device_;
    ExchangePolicy policy_;

    Exchange spec_;
    ExchangeRecord current_;
    std::optional<ExchangeRecord> held_; // whole, watched until the next request or the hold's end
    bool holding_ = false;
    qint64 pendingWrite_ = 0;
    qint64 lastWriteUs_ = -1;
    qint64 previousWriteUs_ = -1; // of the request before the one on the line
    QByteArray behind_;           // bytes of the read that completed the reply, past its end
    bool outOfStep_ = false;
    qint64 outOfStepSinceUs_ = -1; // the request the line went out of step on
    qint64 lateUs_ = -1;           // how late after it the first bytes came
    bool runOut_ = false;   // what put the line out of step has come, and runs out in silence
    qint64 runOutGuardUs_ = 0; // ... of this long
    bool lineGivenUp_ = false;
    QuietLine line_;
    qint64 waitStartedUs_ = 0;
    QByteArray stray_;
    int strayCount_ = 0;    // bytes of no exchange since the last request
    quint64 lastId_ = 0;
    quint64 doubtfulId_ = 0;
    ExchangeStats stats_;
};

} // namespace rtu
