// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/serialcomm.h"

#include "link/commsettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSerialPort>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace rtu {

namespace {

// The operator's texts, translated in one context; the Chinese is the source text.
struct Text {
    Q_DECLARE_TR_FUNCTIONS(MSComm1)
};

using OpenFailure = SerialComm::OpenFailure;

struct Device {
    QString name;     // what the operator sees: COM3, /dev/ttyUSB0, a /dev/serial/by-id link
    QString path;     // what is opened: the name with links resolved
    QString refusal;  // why it must not be opened; empty when it may
    OpenFailure failure = OpenFailure::None;
};

// Whether the device called name may be opened as a serial line.
Device checkedDevice(const QString &name)
{
    Device device{name, name, {}};
#ifndef Q_OS_WIN
    // Resolving the links first means that the lock and the checks concern the real device,
    // whatever link ports.set names.
    device.path = QFileInfo(name).canonicalFilePath();
    struct stat info {};
    if (device.path.isEmpty() || ::stat(QFile::encodeName(device.path).constData(), &info) != 0)
        device = {name, device.path, Text::tr("设备 %1 不存在").arg(name), OpenFailure::Absent};
    else if (!S_ISCHR(info.st_mode))
        device = {name, device.path, Text::tr("%1 不是串行设备").arg(name), OpenFailure::NotSerial};
    else if (::access(QFile::encodeName(device.path).constData(), R_OK | W_OK) != 0)
        device = {name, device.path, Text::tr("没有打开 %1 的权限，请把当前用户加入 dialout 组").arg(name),
                  OpenFailure::NoPermission};
#endif
    return device;
}

// The one place that differs between the platforms: which device port n names and whether
// that device may be opened as a serial line.
Device platformDevice(int n, const FileLayout &files, bool check)
{
#ifdef Q_OS_WIN
    Q_UNUSED(files);
    Q_UNUSED(check);
    const QString com = QStringLiteral("COM%1").arg(n);
    return {com, com, {}};
#else
    const QString name = deviceForPort(n, readPortMap(files.settingsPath(QStringLiteral("ports.set"))));
    return check ? checkedDevice(name) : Device{name, name, {}};
#endif
}

OpenFailure failureKind(QSerialPort::SerialPortError error)
{
    switch (error) {
    case QSerialPort::DeviceNotFoundError: return OpenFailure::Absent;
    case QSerialPort::PermissionError: return OpenFailure::Busy;
    case QSerialPort::UnsupportedOperationError: return OpenFailure::Unsupported;
    default: return OpenFailure::Other;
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

SerialComm::SerialComm(QObject *parent) : QObject(parent), serial_(new QSerialPort(this))
{
    connect(serial_, &QSerialPort::readyRead, this, &SerialComm::onReadyRead);
    connect(serial_, &QSerialPort::bytesWritten, this, &SerialComm::bytesWritten);
    connect(serial_, &QSerialPort::errorOccurred, this,
            [this](QSerialPort::SerialPortError error) { onError(int(error)); });
}

SerialComm::~SerialComm()
{
    closeDevice();
}

void SerialComm::closeDevice()
{
    if (serial_->isOpen())
        serial_->close();
    releaseDevice(held_);
    held_ = -1;
}


bool SerialComm::setCommPort(int n)
{
    // As on the original component, the number of an open port cannot change.
    if (n < 1 || n > MaxPortNumber || serial_->isOpen())
        return false;
    port_ = n;
    return true;
}

std::optional<SerialComm::LineSettings> SerialComm::parseSettings(const QString &text)
{
    const QStringList fields = text.split(QLatin1Char(','));
    if (fields.size() != 4)
        return std::nullopt;
    LineSettings line;
    bool ok = false;
    line.baud = fields[0].trimmed().toInt(&ok);
    if (!ok || line.baud <= 0)
        return std::nullopt;
    const QString parity = fields[1].trimmed().toUpper();
    if (parity.size() != 1 || !QStringLiteral("NEOMS").contains(parity))
        return std::nullopt;
    line.parity = parity[0].toLatin1();
    line.dataBits = fields[2].trimmed().toInt(&ok);
    if (!ok || line.dataBits < 5 || line.dataBits > 8)
        return std::nullopt;
    const QString stop = fields[3].trimmed();
    if (stop == QLatin1String("1"))
        line.stopBits = 1;
    else if (stop == QLatin1String("1.5"))
        line.stopBits = 3;
    else if (stop == QLatin1String("2"))
        line.stopBits = 2;
    else
        return std::nullopt;
    return line;
}

bool SerialComm::setSettings(const QString &settings)
{
    const auto line = parseSettings(settings);
    if (!line)
        return false;
    settings_ = settings;
    line_ = *line;
    if (serial_->isOpen())
        applyLineSettings();
    return true;
}

void SerialComm::applyLineSettings()
{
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

void SerialComm::setPortOpen(bool open)
{
    if (open == serial_->isOpen())
        return;
    if (!open) {
        closeDevice();
        buffer_.clear();
        rearm();
        return;
    }
    openDevice();
}

bool SerialComm::openDevice()
{
    const Device device = device_.isEmpty() ? platformDevice(port_, files_, true) : checkedDevice(device_);
    lastOpenError_ = device.refusal;
    openFailure_ = device.failure;
    if (!lastOpenError_.isEmpty())
        return false;
    serial_->setPortName(device.path);
    applyLineSettings();
    if (!serial_->open(QIODevice::ReadWrite)) {
        lastOpenError_ = openFailure(device.name, serial_->error(), serial_->errorString());
        openFailure_ = failureKind(serial_->error());
        serial_->clearError();
        return false;
    }
    held_ = holdDevice(serial_->handle());
    buffer_.clear();
    openedName_ = device.name;
    rearm();
    return true;
}

bool SerialComm::portOpen() const { return serial_->isOpen(); }

QString SerialComm::deviceName() const { return device_.isEmpty() ? deviceNameFor(port_) : device_; }

QString SerialComm::deviceNameFor(int n) const
{
    if (n < 1 || n > MaxPortNumber)
        return {};
    return platformDevice(n, files_, false).name;
}

int SerialComm::inBufferCount() const
{
    return int(buffer_.size() + (serial_->isOpen() ? serial_->bytesAvailable() : 0));
}

void SerialComm::setInBufferCount(int n)
{
    if (n != 0)
        return;
    if (serial_->isOpen()) {
        // What QSerialPort has read and what the system still holds go too, so no part of an
        // old reply is taken for the start of the next one. What had arrived is still seen by
        // whoever records the line.
        pull();
        serial_->clear(QSerialPort::Input);
    }
    buffer_.clear();
    rearm();
}

void SerialComm::setOutBufferCount(int n)
{
    if (n == 0 && serial_->isOpen())
        serial_->clear(QSerialPort::Output);
}

void SerialComm::setRThreshold(int n)
{
    rThreshold_ = n < 0 ? 0 : n;
    armed_ = true;
}

void SerialComm::prepareForReplies()
{
    setInputMode(1);
    setInputLen(0);
    setInBufferCount(0);
    setOutBufferCount(0);
    setSThreshold(0);
    setRThreshold(1);
    setInputMode(1);
}

void SerialComm::output(const QByteArray &bytes)
{
    if (!serial_->isOpen() || bytes.isEmpty())
        return;
    if (serial_->write(bytes) != bytes.size()) {
        closeAfterFailure(Text::tr("写入 %1 失败，串口已关闭").arg(deviceName()));
        return;
    }
    // Hand the bytes to the system now instead of at the next pass of the event loop.
    serial_->flush();
}

QByteArray SerialComm::take(int max)
{
    pull();
    QByteArray taken = buffer_.left(qMax(0, max));
    buffer_.remove(0, taken.size());
    rearm();
    return taken;
}

QByteArray SerialComm::input()
{
    pull();
    QByteArray taken;
    if (inputLen_ == 0) {
        taken.swap(buffer_);
    } else if (buffer_.size() >= inputLen_) {
        taken = buffer_.left(inputLen_);
        buffer_.remove(0, inputLen_);
    }
    rearm();
    return taken;
}

void SerialComm::pull()
{
    if (!serial_->isOpen() || serial_->bytesAvailable() <= 0)
        return;
    const QByteArray chunk = serial_->readAll();
    buffer_.append(chunk);
    emit chunkReceived(chunk);
}

void SerialComm::onReadyRead()
{
    // QSerialPort does not emit readyRead again while this runs: whatever it reads meanwhile
    // is collected by the loop.
    while (serial_->isOpen() && serial_->bytesAvailable() > 0) {
        pull();
        checkThreshold();
    }
}

void SerialComm::checkThreshold()
{
    if (!armed_ || rThreshold_ <= 0 || buffer_.size() < rThreshold_)
        return;
    armed_ = false;
    if (eventQueued_)
        return;
    eventQueued_ = true;
    // Delivered from the event loop: a handler that waits for more bytes then still gets
    // readyRead for them.
    QMetaObject::invokeMethod(this, &SerialComm::deliverOnComm, Qt::QueuedConnection);
}

void SerialComm::deliverOnComm()
{
    eventQueued_ = false;
    // The threshold may have been switched off or the bytes taken in the meantime.
    if (!serial_->isOpen() || rThreshold_ <= 0 || buffer_.size() < rThreshold_) {
        rearm();
        return;
    }
    commEvent_ = ReceiveEvent;
    emit OnComm();
}

void SerialComm::rearm()
{
    if (buffer_.size() < rThreshold_ || rThreshold_ <= 0)
        armed_ = true;
}

void SerialComm::onError(int error)
{
    switch (QSerialPort::SerialPortError(error)) {
    case QSerialPort::ReadError:
    case QSerialPort::WriteError:
    case QSerialPort::ResourceError:
        if (serial_->isOpen())
            closeAfterFailure(Text::tr("%1 已断开，串口已关闭，重新选择串口号可再打开").arg(deviceName()));
        break;
    default:
        break;
    }
}

void SerialComm::closeAfterFailure(const QString &reason)
{
    // A vanished adapter keeps its descriptor readable for ever: closing it is what stops the
    // event loop from spinning on it.
    closeDevice();
    serial_->clearError();
    buffer_.clear();
    rearm();
    lastOpenError_ = reason;
    emit portLost(reason);
}

} // namespace rtu
