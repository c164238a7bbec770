// SPDX-License-Identifier: GPL-3.0-or-later
#include "wire/seriallink.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSerialPort>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#endif

#include <algorithm>

namespace rtu {

namespace {

// The operator's texts, translated in one context; the Chinese is the source text.
struct Text {
    Q_DECLARE_TR_FUNCTIONS(MSComm1)
};

struct Device {
    QString path;     // what is opened: the name with links resolved
    QString refusal;  // why it must not be opened; empty when it may
    LinkFailure failure = LinkFailure::None;
};

// Whether the device called name may be opened as a serial line.
Device checkedDevice(const QString &name)
{
    Device device{name, {}};
#ifndef Q_OS_WIN
    // Resolving the links first means that the lock and the checks concern the real device,
    // whatever link ports.set names.
    device.path = QFileInfo(name).canonicalFilePath();
    struct stat info {};
    if (device.path.isEmpty() || ::stat(QFile::encodeName(device.path).constData(), &info) != 0)
        device = {device.path, Text::tr("设备 %1 不存在").arg(name), LinkFailure::Absent};
    else if (!S_ISCHR(info.st_mode))
        device = {device.path, Text::tr("%1 不是串行设备").arg(name), LinkFailure::NotSerial};
    else if (::access(QFile::encodeName(device.path).constData(), R_OK | W_OK) != 0)
        device = {device.path, Text::tr("没有打开 %1 的权限，请把当前用户加入 dialout 组").arg(name),
                  LinkFailure::NoPermission};
#endif
    return device;
}

LinkFailure failureKind(QSerialPort::SerialPortError error)
{
    switch (error) {
    case QSerialPort::DeviceNotFoundError: return LinkFailure::Absent;
    case QSerialPort::PermissionError: return LinkFailure::Busy;
    case QSerialPort::UnsupportedOperationError: return LinkFailure::Unsupported;
    default: return LinkFailure::Other;
    }
}

QString openFailure(const QString &name, QSerialPort::SerialPortError error, const QString &detail)
{
    switch (error) {
    case QSerialPort::DeviceNotFoundError:
        return Text::tr("设备 %1 不存在").arg(name);
    case QSerialPort::PermissionError:
        // The permission itself was checked before; what is left is a lock or an exclusive
        // open by another program.
        return Text::tr("%1 已被其他程序占用").arg(name);
    case QSerialPort::UnsupportedOperationError:
        return Text::tr("%1 不支持所设的线路参数").arg(name);
    default:
        return Text::tr("无法打开 %1：%2").arg(name, detail);
    }
}

// QSerialPort closes the device before it removes its lock file (LCK..<device>), and the lock
// names a live process until it is gone. A pseudo-terminal whose last descriptor closes is
// given out again at once under the same number, so in that moment another program opening a
// fresh pty sees it locked and is refused as if it were in use. A second descriptor of the
// open device, closed only once QSerialPort has removed its lock, keeps the device ours until
// the lock has gone.
int holdDevice(qintptr handle)
{
#ifdef Q_OS_WIN
    Q_UNUSED(handle);
    return -1;
#else
    // Close-on-exec: a program started meanwhile must not keep the line open.
    return handle < 0 ? -1 : ::fcntl(int(handle), F_DUPFD_CLOEXEC, 0);
#endif
}

void releaseDevice(int held)
{
#ifndef Q_OS_WIN
    if (held >= 0)
        ::close(held);
#else
    Q_UNUSED(held);
#endif
}

} // namespace

SerialLink::SerialLink(const QString &name, QObject *parent)
    : Link(parent), name_(name), serial_(new QSerialPort(this))
{
    connect(serial_, &QSerialPort::readyRead, this, &Link::readyRead);
    connect(serial_, &QSerialPort::bytesWritten, this, &Link::bytesWritten);
    connect(serial_, &QSerialPort::errorOccurred, this,
            [this](QSerialPort::SerialPortError error) { onError(int(error)); });
}

SerialLink::~SerialLink()
{
    close();
}

bool SerialLink::open()
{
    const Device device = checkedDevice(name_);
    setFailure(device.failure, device.refusal);
    if (!device.refusal.isEmpty())
        return false;
    serial_->setPortName(device.path);
    applyLine(line_);
    if (!serial_->open(QIODevice::ReadWrite)) {
        setFailure(failureKind(serial_->error()), openFailure(name_, serial_->error(), serial_->errorString()));
        serial_->clearError();
        return false;
    }
    held_ = holdDevice(serial_->handle());
    wakeCount_ = 1;
    return true;
}

void SerialLink::close()
{
    if (serial_->isOpen())
        serial_->close();
    serial_->clearError();
    releaseDevice(held_);
    held_ = -1;
    wakeCount_ = 1;
}

bool SerialLink::isOpen() const { return serial_->isOpen(); }

void SerialLink::applyLine(const LineSettings &line)
{
    line_ = line;
    serial_->setBaudRate(line_.baud);
    switch (line_.parity) {
    case 'E': serial_->setParity(QSerialPort::EvenParity); break;
    case 'O': serial_->setParity(QSerialPort::OddParity); break;
    case 'M': serial_->setParity(QSerialPort::MarkParity); break;
    case 'S': serial_->setParity(QSerialPort::SpaceParity); break;
    default: serial_->setParity(QSerialPort::NoParity); break;
    }
    serial_->setDataBits(QSerialPort::DataBits(line_.dataBits));
    serial_->setStopBits(line_.stopBits == 2   ? QSerialPort::TwoStop
                         : line_.stopBits == 3 ? QSerialPort::OneAndHalfStop
                                               : QSerialPort::OneStop);
    // No operation of the tool sets handshaking: the line runs without it.
    serial_->setFlowControl(QSerialPort::NoFlowControl);
}

qint64 SerialLink::bytesAvailable() const { return serial_->isOpen() ? serial_->bytesAvailable() : 0; }

QByteArray SerialLink::readAll() { return serial_->isOpen() ? serial_->readAll() : QByteArray(); }

void SerialLink::discardInput()
{
    if (serial_->isOpen())
        serial_->clear(QSerialPort::Input);
}

void SerialLink::discardOutput()
{
    if (serial_->isOpen())
        serial_->clear(QSerialPort::Output);
}

bool SerialLink::write(const QByteArray &bytes)
{
    if (!serial_->isOpen())
        return false;
    if (serial_->write(bytes) != bytes.size()) {
        const QString reason = Text::tr("写入 %1 失败，串口已关闭").arg(name_);
        close();
        emit lost(reason);
        return false;
    }
    // Hand the bytes to the system now instead of at the next pass of the event loop.
    serial_->flush();
    return true;
}

// Linux's terminal layer reports a line readable only once the minimum count of bytes is in
// (VTIME 0); reads stay non-blocking and take whatever is there. A hang-up is reported at once
// whatever the count.
void SerialLink::wakeAfter(int bytes)
{
#ifdef Q_OS_LINUX
    const int count = std::clamp(bytes, 1, 255);
    if (!serial_->isOpen() || count == wakeCount_)
        return;
    const int fd = int(serial_->handle());
    termios tio {};
    if (::tcgetattr(fd, &tio) != 0)
        return;
    tio.c_cc[VMIN] = cc_t(count == 1 ? 0 : count); // 0 is QSerialPort's own setting
    tio.c_cc[VTIME] = 0;
    if (::tcsetattr(fd, TCSANOW, &tio) == 0)
        wakeCount_ = count;
#else
    Q_UNUSED(bytes);
#endif
}

// Only a count above 1 (Linux) holds anything back.
void SerialLink::pullIn()
{
    if (!serial_->isOpen() || wakeCount_ == 1)
        return;
    wakeAfter(1);
#ifdef Q_OS_LINUX
    // Polled first: QSerialPort's own wait of no time counts finding nothing as an error.
    pollfd p{int(serial_->handle()), POLLIN, 0};
    if (::poll(&p, 1, 0) > 0 && (p.revents & POLLIN) != 0)
        serial_->waitForReadyRead(0);
#endif
}

// Whether the device reports a hang-up or an error of its own, asked without waiting.
bool SerialLink::hungUp() const
{
#ifdef Q_OS_WIN
    return true;
#else
    pollfd p{int(serial_->handle()), POLLIN, 0};
    return ::poll(&p, 1, 0) < 0 || (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
#endif
}

void SerialLink::onError(int error)
{
    switch (QSerialPort::SerialPortError(error)) {
    case QSerialPort::ReadError:
        // QSerialPort takes a read that finds nothing for a failed one. That happens when the
        // input queue was emptied (a discard before a request) after the system had reported
        // bytes and before QSerialPort came to read them, which a peer that never stops
        // talking makes likely. Only a line that has hung up is gone.
        if (serial_->isOpen() && !hungUp()) {
            serial_->clearError();
            break;
        }
        [[fallthrough]];
    case QSerialPort::WriteError:
    case QSerialPort::ResourceError:
        if (serial_->isOpen()) {
            // A vanished adapter keeps its descriptor readable for ever: closing it is what
            // stops the event loop from spinning on it.
            close();
            emit lost(Text::tr("%1 已断开，串口已关闭，重新选择串口号可再打开").arg(name_));
        }
        break;
    default:
        break;
    }
}

} // namespace rtu
