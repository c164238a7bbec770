// SPDX-License-Identifier: GPL-3.0-or-later
#include "transmitter.h"

#include "framer.h"

#include <ctime>
#include <sys/timerfd.h>
#include <unistd.h>

namespace sim {

namespace {

constexpr qint64 NsPerMs = 1000000;
constexpr qint64 NsPerSecond = 1000000000;
// Wakeups come at most this often while a reply goes out, a few bytes at a time at 19200 baud
// (a USB adapter hands bytes on in lumps of a millisecond or more, too); the last byte of a
// piece still goes at its own moment.
constexpr qint64 TickNs = NsPerMs;

} // namespace

Transmitter::Transmitter(Line *line, Pace pace)
    : line_(line), pace_(pace), characterNs_(pace.on ? characterNanoseconds(pace.baud) : 0)
{
    timerFd_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (timerFd_ < 0)
        return;
    timer_ = std::make_unique<QSocketNotifier>(timerFd_, QSocketNotifier::Read);
    connect(timer_.get(), &QSocketNotifier::activated, this, [this] {
        quint64 expirations = 0;
        // Only to clear the timer's readable state; the clock says what is due.
        [[maybe_unused]] const ssize_t n = ::read(timerFd_, &expirations, sizeof expirations);
        pump();
    });
}

Transmitter::~Transmitter()
{
    timer_.reset();
    if (timerFd_ >= 0)
        ::close(timerFd_);
}

qint64 Transmitter::now()
{
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * NsPerSecond + ts.tv_nsec;
}

void Transmitter::send(const QList<Piece> &pieces)
{
    if (!isValid())
        return;
    const qint64 at = now();
    for (qsizetype i = 0; i < pieces.size(); ++i)
        queue_.append(Pending{pieces[i], i == 0, at});
    pump();
}

qint64 Transmitter::dueOf(const Pending &pending, qsizetype index) const
{
    // A byte is in the receiver once its stop bit is over: one character after its start.
    return pending.start + (index + 1) * characterNs_;
}

void Transmitter::pump()
{
    const qint64 t = now();
    while (!queue_.isEmpty()) {
        Pending &head = queue_.first();
        if (head.start < 0) {
            const qint64 turnaround = head.firstOfReply && pace_.on ? pace_.turnaroundMs * NsPerMs : 0;
            head.start = qMax(head.queuedAt, lineFreeAt_) + head.piece.afterMs * NsPerMs + turnaround;
        }
        const qsizetype size = head.piece.bytes.size();
        qsizetype due = 0;
        if (!pace_.on)
            due = t >= head.start ? size : 0;
        else if (t >= head.start)
            due = qMin<qsizetype>(size, (t - head.start) / characterNs_);
        if (due > head.sent) {
            if (head.sent == 0)
                emit started(head.piece.bytes);
            line_->write(head.piece.bytes.mid(head.sent, due - head.sent));
            head.sent = due;
        }
        if (head.sent < size) {
            arm(pace_.on ? qMin(qMax(dueOf(head, head.sent), t + TickNs), dueOf(head, size - 1)) : head.start);
            return;
        }
        lineFreeAt_ = pace_.on ? dueOf(head, size - 1) : head.start;
        queue_.removeFirst();
    }
    disarm();
}

void Transmitter::arm(qint64 at)
{
    itimerspec spec{};
    // An all-zero time would disarm the timer instead.
    const qint64 when = qMax<qint64>(at, 1);
    spec.it_value.tv_sec = time_t(when / NsPerSecond);
    spec.it_value.tv_nsec = long(when % NsPerSecond);
    ::timerfd_settime(timerFd_, TFD_TIMER_ABSTIME, &spec, nullptr);
}

void Transmitter::disarm()
{
    const itimerspec spec{};
    ::timerfd_settime(timerFd_, 0, &spec, nullptr);
}

} // namespace sim
