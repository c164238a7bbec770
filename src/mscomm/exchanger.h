// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reply-driven exchanges: a request goes out and the exchange ends the moment the reply it
// awaits is in (its length known from the request, or five bytes once the function code shows
// a Modbus exception), checked against the request; otherwise at its timeout, counted from the
// request's last byte on the line. Retries follow a missing or bad reply. This is the
// command-line tool's way to run the module's requests.
//
// The window's road (road.h) keeps the same rule of one exchange on the line at a time, with the
// same quiet line between exchanges (quietline.h); on purpose it differs in this: the window
// waits a fixed time for every reply and never retries, the exchanger ends with the reply and
// retries, and so after an attempt that got no whole reply it must also make sure that the
// reply it takes next is not the late one: that reply counts only once the line has stayed
// quiet for the late-reply guard after it.

#include "exchange/quietline.h"
#include "modbus/replycheck.h"
#include "modbus/traffic.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>

namespace rtu {

class SerialComm;

struct ExchangeOutcome {
    RequestKind kind = RequestKind::None;
    QByteArray request;
    QByteArray reply;       // what the last attempt took: never more than it awaited
    ReplyCheck check;       // of the last attempt
    int attempts = 0;
    bool portLost = false;  // the port was closed, or closed itself, under the exchange
    bool aborted = false;
    qint64 writtenUs = 0;   // monotonicMicros() when the last attempt's request was written
    qint64 lastByteUs = -1; // of the last attempt's reply; -1 when none came
    qint64 endedUs = 0;
    // The line never fell quiet before an attempt: it went out after the longest wait, and a
    // failed one is not retried.
    bool lineNeverQuiet = false;
    int strayBytes = 0;     // bytes of no reply, thrown away during this exchange
    bool ok() const { return check.ok() && !portLost && !aborted; }
};

class Exchanger : public QObject {
    Q_OBJECT
public:
    static constexpr int DefaultTimeoutMs = 200;
    static constexpr int DefaultRetries = 2;
    // If the line never falls quiet (a chattering peer), the request goes out this long after
    // the silence it waits for was due: its reply check still keeps noise from passing for an
    // answer.
    static constexpr int LongestLineWaitMs = QuietLine::LongestWaitMs;

    // The exchanger takes the port's receive event (threshold 1) for as long as it lives; the
    // port's other users must not read from it meanwhile.
    explicit Exchanger(SerialComm &port, QObject *parent = nullptr);

    // The line's baud rate: character times (10 bits: start, 8 data, stop) follow from it.
    void setBaud(int baud);
    int baud() const { return baud_; }
    // Time allowed after the request's last byte, beyond the reply's own line time.
    void setTimeoutMs(int ms) { timeoutMs_ = ms < 0 ? 0 : ms; }
    int timeoutMs() const { return timeoutMs_; }
    void setRetries(int retries) { retries_ = retries < 0 ? 0 : retries; }
    int retries() const { return retries_; }
    // After an attempt whose reply did not come whole, the line must stay quiet this long
    // before the next request, so a late reply is thrown away instead of being taken for the
    // next one's; -1 (the default) means the timeout. Replies that carry an address the next
    // request does not share (a scan of addresses) can do with less. A reply taken after such an
    // attempt counts once the line has stayed quiet this long after it; bytes in that time make
    // the attempt out of step (ReplyFault::OutOfStep), and it is tried again.
    void setLateReplyGuardMs(int ms) { guardMs_ = ms; }

    // Line time of n characters at the baud rate, in microseconds, rounded up.
    static qint64 charactersUs(int n, int baud);
    // The silence that must separate two frames: 3.5 character times.
    qint64 frameGapUs() const;

    // Starts an exchange; finished() follows exactly once. False (and nothing happens) while
    // another exchange runs.
    bool start(RequestKind kind, const QByteArray &request);
    // One exchange to its end, in a local event loop: no spinning while it waits.
    ExchangeOutcome run(RequestKind kind, const QByteArray &request);
    // Ends the running exchange at once (aborted); nothing when none runs.
    void abort();
    bool busy() const { return state_ != State::Idle; }

signals:
    void finished(const rtu::ExchangeOutcome &outcome);
    // For whoever shows the line: a request written, what an attempt took as its reply (empty
    // when nothing came), and bytes that belonged to no reply and were thrown away: those of
    // one wait together, just before the next request goes out or the exchange ends.
    void frameSent(const QByteArray &frame, int attempt);
    void replyTaken(const QByteArray &reply, const rtu::ReplyCheck &check, int attempt);
    void strayDiscarded(const QByteArray &bytes);

private:
    enum class State { Idle, WaitingForLine, AwaitingReply, Confirming };

    void attempt();
    void checkLine();
    void write();
    void onArrival();
    void endInTime();
    int stillAwaited() const;
    void collect();
    void endAttempt(bool complete);
    void confirm();
    void outOfStep();
    void decide();
    void finish();
    void flushStray();
    void discardStray();
    void onTimer();
    qint64 lateReplyGuardUs() const;

    SerialComm &port_;
    QTimer timer_;
    State state_ = State::Idle;
    int baud_ = 19200;
    int timeoutMs_ = DefaultTimeoutMs;
    int retries_ = DefaultRetries;
    int guardMs_ = -1;

    ExchangeOutcome current_;
    int awaited_ = 0;
    bool lateProne_ = false; // an attempt of this exchange got no whole reply
    QuietLine line_;
    qint64 waitStartedUs_ = 0;
    QByteArray stray_;       // thrown away since the last request or end
};

} // namespace rtu

Q_DECLARE_METATYPE(rtu::ExchangeOutcome)
