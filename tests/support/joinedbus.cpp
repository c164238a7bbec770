// SPDX-License-Identifier: GPL-3.0-or-later
#include "joinedbus.h"

#include "modbus/framecodec.h"

#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace testsupport {

namespace {

// Joins several serial devices into one line. Requests read from line_ are cut into 8-byte frames
// and sent to every joined device, and whatever a device answers is written back to line_. Socket
// notifiers drive both directions, so the thread's event loop must run.
constexpr int RequestLength = 8;

// Goes on after a partial write, and retries at once on EAGAIN or EINTR; after another error the
// rest is dropped.
void writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return;
        if (n > 0)
            done += n;
    }
}

// Any rate but 9600 becomes 19200.
speed_t speedOf(int baud)
{
    return baud == 9600 ? B9600 : B19200;
}

} // namespace

JoinedBus::JoinedBus()
{
    lineNotifier_ = new QSocketNotifier(line_.masterFd(), QSocketNotifier::Read, this);
    connect(lineNotifier_, &QSocketNotifier::activated, this, &JoinedBus::takeRequests);
}

JoinedBus::~JoinedBus()
{
    for (const Drop &drop : std::as_const(drops_)) {
        // The notifier goes before its descriptor is closed, so it never watches a closed one.
        delete drop.notifier;
        ::close(drop.fd);
    }
}

bool JoinedBus::join(const QString &device, const QHash<int, int> &readdress, int baud)
{
    const int fd = ::open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Raw, so every byte passes unchanged, and at the simulator's speed, which it checks.
    termios raw{};
    tcgetattr(fd, &raw);
    cfmakeraw(&raw);
    cfsetspeed(&raw, speedOf(baud));
    tcsetattr(fd, TCSANOW, &raw);
    Drop drop{fd, new QSocketNotifier(fd, QSocketNotifier::Read, this), readdress};
    // Captures the descriptor by value, which stays valid when drops_ grows and moves its entries.
    connect(drop.notifier, &QSocketNotifier::activated, this, [this, fd] { takeReply(fd); });
    drops_.append(drop);
    return true;
}

void JoinedBus::takeRequests()
{
    char bytes[256];
    ssize_t n = 0;
    while ((n = ::read(line_.masterFd(), bytes, sizeof bytes)) > 0)
        in_.append(bytes, n);
    // Frames are told apart by length alone: of 12 bytes, 8 are forwarded and 4 wait in in_ for
    // the rest.
    while (in_.size() >= RequestLength) {
        forward(in_.left(RequestLength));
        in_.remove(0, RequestLength);
    }
}

void JoinedBus::forward(const QByteArray &request)
{
    const int address = quint8(request[0]);
    ++asked_[address];
    // A played answer goes out first, and the joined devices still hear the request.
    if (played_.contains(address))
        line_.write(played_.value(address));
    for (const Drop &drop : std::as_const(drops_)) {
        QByteArray heard = request;
        if (drop.readdress.contains(address)) {
            heard[0] = char(drop.readdress.value(address));
            // The changed address invalidates the CRC. Here 8 - 3 = 5 is the index of the last
            // byte before the two CRC bytes.
            rtu::putCrc(heard, qint16(RequestLength - 3));
        }
        writeAll(drop.fd, heard);
    }
}

// Bytes pass back unchanged, so a readdressed device's answer keeps the address the device put in
// it.
void JoinedBus::takeReply(int fd)
{
    char bytes[256];
    ssize_t n = 0;
    while ((n = ::read(fd, bytes, sizeof bytes)) > 0)
        line_.write(QByteArray(bytes, int(n)));
}

} // namespace testsupport
