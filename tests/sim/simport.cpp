// SPDX-License-Identifier: GPL-3.0-or-later
#include "simport.h"

#include <QElapsedTimer>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace simtest {

// A failed open is not reported here: fd_ stays negative, and then setSpeed and write return false
// and the reads come back empty.
SimPort::SimPort(const QString &device)
{
    // Non-blocking, so that waiting is left to poll with its time limits. O_NOCTTY keeps the
    // device from becoming the process's controlling terminal.
    fd_ = ::open(device.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0)
        return;
    // Raw mode is needed for binary frames: the terminal layer would otherwise echo bytes,
    // translate line ends and act on control characters.
    termios raw{};
    tcgetattr(fd_, &raw);
    cfmakeraw(&raw);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(fd_, TCSANOW, &raw);
}

SimPort::~SimPort()
{
    close();
}

// Resetting fd_ makes a second call harmless, such as the destructor's after an explicit close.
void SimPort::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

// Any rate other than 9600 and 19200 selects 38400.
bool SimPort::setSpeed(int baud)
{
    termios tio{};
    const speed_t speed = baud == 9600 ? B9600 : baud == 19200 ? B19200 : B38400;
    return fd_ >= 0 && tcgetattr(fd_, &tio) == 0 && cfsetspeed(&tio, speed) == 0
        && tcsetattr(fd_, TCSANOW, &tio) == 0;
}

bool SimPort::write(const QByteArray &bytes)
{
    qsizetype done = 0;
    while (fd_ >= 0 && done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0)
            done += n;
        else if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        else {
            pollfd p{fd_, POLLOUT, 0};
            ::poll(&p, 1, 100);
        }
    }
    return fd_ >= 0;
}

// On a timeout it returns what has come so far, so callers have to check the size. Bytes beyond n
// stay unread for the next call.
QByteArray SimPort::readExactly(int n, int timeoutMs)
{
    QByteArray got;
    QElapsedTimer clock;
    clock.start();
    while (fd_ >= 0 && got.size() < n) {
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0)
            break;
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, int(left)) <= 0)
            continue;
        char chunk[4096];
        const ssize_t r = ::read(fd_, chunk, size_t(qMin<qsizetype>(sizeof chunk, n - got.size())));
        if (r > 0)
            got.append(chunk, r);
    }
    return got;
}

// A new piece begins when at least pieceGapMs lies between two reads: with a gap of 5, reads at
// 10, 12 and 30 ms make two pieces. If nothing arrives, pieces and the times keep their initial
// values.
SimPort::Arrival SimPort::readTimed(int n, int timeoutMs, int pieceGapMs)
{
    Arrival arrival;
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    while (fd_ >= 0 && arrival.bytes.size() < n) {
        const qint64 left = timeoutMs - clock.elapsed();
        pollfd p{fd_, POLLIN, 0};
        if (left <= 0 || ::poll(&p, 1, int(left)) <= 0)
            break;
        char chunk[4096];
        const ssize_t r = ::read(fd_, chunk, size_t(qMin<qsizetype>(sizeof chunk, n - arrival.bytes.size())));
        if (r <= 0)
            continue;
        const qint64 nowUs = clock.nsecsElapsed() / 1000;
        const qint64 now = nowUs / 1000;
        if (arrival.firstMs < 0) {
            arrival.firstMs = now;
            arrival.firstUs = nowUs;
        }
        arrival.lastUs = nowUs;
        if (arrival.pieces == 0 || now - last >= pieceGapMs)
            ++arrival.pieces;
        last = now;
        arrival.bytes.append(chunk, r);
    }
    return arrival;
}

QByteArray SimPort::ask(const QByteArray &request, int n, int timeoutMs)
{
    return write(request) ? readExactly(n, timeoutMs) : QByteArray();
}

} // namespace simtest
