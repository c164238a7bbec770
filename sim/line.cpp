// SPDX-License-Identifier: GPL-3.0-or-later
#include "line.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace sim {

namespace {

speed_t speedOf(int baud)
{
    return baud == 9600 ? B9600 : B19200;
}

int baudOf(speed_t speed)
{
    static const struct {
        speed_t speed;
        int baud;
    } rates[] = {{B1200, 1200},   {B2400, 2400},   {B4800, 4800},    {B9600, 9600},
                 {B19200, 19200}, {B38400, 38400}, {B57600, 57600}, {B115200, 115200}};
    for (const auto &rate : rates)
        if (rate.speed == speed)
            return rate.baud;
    return 0;
}

bool makeRaw(int fd, int baud)
{
    termios tio{};
    if (tcgetattr(fd, &tio) != 0)
        return false;
    cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cflag &= ~(PARENB | CSTOPB | CSIZE | CRTSCTS);
    tio.c_cflag |= CS8;
    // VMIN 0 would make an empty non-blocking read return 0, which looks like end of file.
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    cfsetispeed(&tio, speedOf(baud));
    cfsetospeed(&tio, speedOf(baud));
    return tcsetattr(fd, TCSANOW, &tio) == 0;
}

QString systemError(const char *what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

Line::~Line()
{
    reader_.reset();
    writer_.reset();
    clientNotifier_.reset();
    if (clientWatch_ >= 0)
        ::close(clientWatch_);
    if (fd_ >= 0)
        ::close(fd_);
    if (keepSlave_ >= 0)
        ::close(keepSlave_);
}

bool Line::openPty(int baud, QString *error)
{
    int master = -1;
    int slave = -1;
    char name[256] = {};
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        *error = systemError("openpty");
        return false;
    }
    fd_ = master;
    keepSlave_ = slave;
    if (!makeRaw(slave, baud) || !makeRaw(master, baud)) {
        *error = systemError("raw mode");
        return false;
    }
    path_ = QString::fromLocal8Bit(name);
    watch();
    watchClients();
    return true;
}

bool Line::openDevice(const QString &path, int baud, QString *error)
{
    fd_ = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
        *error = systemError(qPrintable(path));
        return false;
    }
    if (!makeRaw(fd_, baud)) {
        *error = systemError("raw mode");
        return false;
    }
    path_ = path;
    watch();
    return true;
}

int Line::speed() const
{
    termios tio{};
    if (fd_ < 0 || tcgetattr(fd_, &tio) != 0)
        return 0;
    const int out = baudOf(cfgetospeed(&tio));
    const speed_t in = cfgetispeed(&tio);
    // An input speed of 0 means the same as the output speed.
    return in == B0 || baudOf(in) == out ? out : 0;
}

void Line::watch()
{
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
    ::fcntl(fd_, F_SETFD, FD_CLOEXEC);
    if (keepSlave_ >= 0)
        ::fcntl(keepSlave_, F_SETFD, FD_CLOEXEC);
    reader_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    connect(reader_.get(), &QSocketNotifier::activated, this, &Line::readable);
    writer_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Write);
    writer_->setEnabled(false);
    connect(writer_.get(), &QSocketNotifier::activated, this, &Line::flush);
}

// A serial program holds its terminal exclusive (TIOCEXCL) and gives the hold back as it closes
// (TIOCNXCL); one killed (SIGKILL) never does. A terminal whose last handle closes forgets the
// hold, but our own handle on the slave keeps this one open: the hold would outlive its client
// and every later open by a user other than root fail (EBUSY, "in use"). So the slave's opens and
// closes are watched and the hold is dropped once no client handle is left.
void Line::watchClients()
{
    clientWatch_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (clientWatch_ < 0)
        return;
    if (::inotify_add_watch(clientWatch_, path_.toLocal8Bit().constData(), IN_OPEN | IN_CLOSE) < 0) {
        ::close(clientWatch_);
        clientWatch_ = -1;
        return;
    }
    clientNotifier_ = std::make_unique<QSocketNotifier>(clientWatch_, QSocketNotifier::Read);
    connect(clientNotifier_.get(), &QSocketNotifier::activated, this, &Line::clientsChanged);
}

void Line::clientsChanged()
{
    alignas(inotify_event) char events[4096];
    ssize_t n = 0;
    while ((n = ::read(clientWatch_, events, sizeof events)) > 0) {
        for (ssize_t at = 0; at < n;) {
            const auto *event = reinterpret_cast<const inotify_event *>(events + at);
            if (event->mask & IN_OPEN)
                ++clients_;
            if (event->mask & IN_CLOSE)
                clients_ = qMax(0, clients_ - 1);
            at += ssize_t(sizeof(inotify_event)) + event->len;
        }
    }
    if (clients_ == 0)
        ::ioctl(keepSlave_, TIOCNXCL);
}

void Line::readable()
{
    char chunk[4096];
    QByteArray got;
    for (;;) {
        const ssize_t n = ::read(fd_, chunk, sizeof chunk);
        if (n > 0) {
            got.append(chunk, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0 || errno != EAGAIN) {
            // Our own slave handle keeps a pty from getting here; a device that did is gone,
            // and would otherwise poll readable for ever.
            reader_->setEnabled(false);
            emit lost(n == 0 ? QStringLiteral("end of file") : systemError("read"));
        }
        break;
    }
    if (!got.isEmpty())
        emit received(got);
}

void Line::write(const QByteArray &bytes)
{
    outgoing_ += bytes;
    flush();
}

void Line::flush()
{
    while (!outgoing_.isEmpty()) {
        const ssize_t n = ::write(fd_, outgoing_.constData(), size_t(outgoing_.size()));
        if (n > 0) {
            outgoing_.remove(0, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN) {
            // A line that refuses bytes for good: the reply is lost, as on a real bus.
            outgoing_.clear();
        }
        break;
    }
    writer_->setEnabled(!outgoing_.isEmpty());
}

} // namespace sim
