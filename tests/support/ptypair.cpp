// SPDX-License-Identifier: GPL-3.0-or-later
#include "ptypair.h"

#include <QElapsedTimer>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace testsupport {

// Makes the pseudo-terminal pair and moves bytes through its master end, with poll() before each
// read. master_ is -1 when no pair could be made and again after closeMaster(), and the loops test
// it first, so a closed pair reads as empty and refuses writes. A second descriptor holds the
// slave end open until closeMaster() or the destructor.
PtyPair::PtyPair()
{
    int slave = -1;
    char name[256] = {};
    if (openpty(&master_, &slave, name, nullptr, nullptr) != 0) {
        master_ = -1;
        return;
    }
    termios raw{};
    tcgetattr(slave, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
    tcgetattr(master_, &raw);
    cfmakeraw(&raw);
    tcsetattr(master_, TCSANOW, &raw);
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    // A simulator or helper program the test starts must not hold the pair open: closing the
    // master would then not hang the line up.
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    keepSlave_ = slave;
    slavePath_ = QString::fromLocal8Bit(name);
}

PtyPair::~PtyPair()
{
    closeMaster();
    if (keepSlave_ >= 0)
        ::close(keepSlave_);
}

bool PtyPair::write(const QByteArray &bytes)
{
    qsizetype done = 0;
    while (master_ >= 0 && done < bytes.size()) {
        const ssize_t n = ::write(master_, bytes.constData() + done, size_t(bytes.size() - done));
        // A full buffer gives EAGAIN on the non-blocking master; the loop then tries again until
        // the slave's reader makes room.
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        if (n > 0)
            done += n;
    }
    return master_ >= 0;
}

QByteArray PtyPair::read(int timeoutMs, int quietMs)
{
    QByteArray got;
    QElapsedTimer clock;
    clock.start();
    while (master_ >= 0) {
        // timeoutMs covers only the first byte, and each chunk restarts the quiet time: with 1000
        // and 30, bytes at 400 and 420 ms make it return at about 450 ms.
        const int wait = got.isEmpty() ? int(qMax<qint64>(0, timeoutMs - clock.elapsed())) : quietMs;
        pollfd fd{master_, POLLIN, 0};
        if (poll(&fd, 1, wait) <= 0 || !(fd.revents & POLLIN))
            break;
        char chunk[512];
        const ssize_t n = ::read(master_, chunk, sizeof chunk);
        if (n <= 0)
            break;
        got.append(chunk, n);
    }
    return got;
}

QByteArray PtyPair::readExactly(int n, int timeoutMs)
{
    QByteArray got;
    QElapsedTimer clock;
    clock.start();
    while (master_ >= 0 && got.size() < n && clock.elapsed() < timeoutMs) {
        pollfd fd{master_, POLLIN, 0};
        if (poll(&fd, 1, int(timeoutMs - clock.elapsed())) <= 0)
            break;
        char chunk[512];
        // Asks for no more than is missing, so the bytes of a following request stay in the pty:
        // with 5 of 8 read, at most 3.
        const ssize_t r = ::read(master_, chunk, size_t(qMin<qsizetype>(sizeof chunk, n - got.size())));
        if (r <= 0)
            break;
        got.append(chunk, r);
    }
    return got;
}

// Both descriptors are set to -1 once closed, so the destructor's call after an explicit one
// closes nothing twice.
void PtyPair::closeMaster()
{
    if (master_ >= 0)
        ::close(master_);
    master_ = -1;
    // Without the master the slave hangs up only when no one else holds the pair open.
    if (keepSlave_ >= 0)
        ::close(keepSlave_);
    keepSlave_ = -1;
}

} // namespace testsupport
