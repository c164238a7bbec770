// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The module's side of the line as a sender: the pieces a reply is cut into go out one after
// another, each after its pause, and, when paced, each byte at the moment its stop bit would
// end at the baud rate. A pseudo-terminal carries bytes at any speed, so without the pace a
// reply arrives whole the moment it is written.
//
// Times come from the monotonic clock and a timerfd armed for the next byte's due moment (at
// most one wakeup a millisecond, writing the bytes due by then); every byte's moment is counted
// from the start of its piece, so the wakeups' own lateness never adds up over a long reply.

#include "faults.h"
#include "line.h"

#include <QList>
#include <QObject>
#include <QSocketNotifier>

#include <memory>

namespace sim {

struct Pace {
    bool on = false;
    int baud = 19200;
    int turnaroundMs = 5; // silence between a request's end and its reply's first start bit
};

class Transmitter : public QObject {
    Q_OBJECT
public:
    Transmitter(Line *line, Pace pace);
    ~Transmitter() override;

    // False when the system gave no timer; nothing is sent then.
    bool isValid() const { return timerFd_ >= 0; }
    // Queues the pieces of one reply behind those still going out. A piece waits its pause
    // after the later of this call and the end of the piece ahead of it; a reply's first piece,
    // when paced, waits the turnaround on top.
    void send(const QList<Piece> &pieces);

    // Nanoseconds of the monotonic clock the timer runs on.
    static qint64 now();

signals:
    // A piece begins to go out.
    void started(const QByteArray &bytes);

private:
    struct Pending {
        Piece piece;
        bool firstOfReply = false;
        qint64 queuedAt = 0;
        qint64 start = -1; // when its first start bit goes out; set once it is at the head
        qsizetype sent = 0;
    };

    void pump();
    // When byte index (0-based) of the piece has fully arrived.
    qint64 dueOf(const Pending &pending, qsizetype index) const;
    void arm(qint64 at);
    void disarm();

    Line *line_;
    Pace pace_;
    qint64 characterNs_ = 0;
    qint64 lineFreeAt_ = 0; // the end of the last byte sent
    QList<Pending> queue_;
    int timerFd_ = -1;
    std::unique_ptr<QSocketNotifier> timer_;
};

} // namespace sim
