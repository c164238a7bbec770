// SPDX-License-Identifier: GPL-3.0-or-later
#include "mscomm/serialcomm.h"

#include "files/commsettings.h"
#include "wire/portmap.h"
#include "wire/netaddress.h"

#include <QCoreApplication>

namespace rtu {

namespace {

// The operator's texts, translated in one context; the Chinese is the source text.
struct Text {
    Q_DECLARE_TR_FUNCTIONS(MSComm1)
};

} // namespace

SerialComm::SerialComm(QObject *parent) : QObject(parent)
{
    connect(&port_, &Port::received, this, &SerialComm::onReceived);
    connect(&port_, &Port::bytesWritten, this, &SerialComm::bytesWritten);
    connect(&port_, &Port::strayReceived, this, &SerialComm::strayReceived);
    connect(&port_, &Port::lost, this, &SerialComm::closeAfterFailure);
}

SerialComm::~SerialComm()
{
    closeDevice();
}

void SerialComm::closeDevice()
{
    port_.close();
}

bool SerialComm::setCommPort(int n)
{
    // As on the original component, the number of an open port cannot change.
    if (n < 1 || n > MaxPortNumber || portOpen())
        return false;
    number_ = n;
    return true;
}

std::optional<LineSettings> SerialComm::parseSettings(const QString &text)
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
    port_.applyLine(line_);
    return true;
}

bool SerialComm::isNetworkLink() const
{
    return portOpen() ? port_.isNetwork() : isNetAddress(deviceName());
}

QString SerialComm::lineText() const
{
    return isNetworkLink() ? (portOpen() ? openedName_ : deviceName()) : settings_;
}

void SerialComm::setPortOpen(bool open)
{
    if (open == portOpen())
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
    // A connect in progress (a network link) is not started twice.
    if (port_.opening())
        return false;
    const QString name = deviceName();
    const bool opened = port_.open(name, line_);
    lastOpenError_ = port_.error();
    openFailure_ = port_.failure();
    if (!opened)
        return false;
    buffer_.clear();
    openedName_ = name;
    rearm();
    return true;
}

bool SerialComm::portOpen() const { return port_.isOpen(); }

QString SerialComm::deviceName() const { return device_.isEmpty() ? deviceNameFor(number_) : device_; }

QString SerialComm::deviceNameFor(int n) const
{
    if (n < 1 || n > MaxPortNumber)
        return {};
    return deviceOfPort(n, files_.settingsPath(QStringLiteral("ports.set")));
}

int SerialComm::inBufferCount() const
{
    return int(buffer_.size() + port_.bytesAvailable());
}

void SerialComm::setInBufferCount(int n)
{
    if (n != 0)
        return;
    if (portOpen()) {
        // What the link has read and what the system still holds go too, so no part of an
        // old reply is taken for the start of the next one. What had arrived is still seen by
        // whoever records the line.
        pull();
        port_.discardInput();
    }
    buffer_.clear();
    rearm();
}

void SerialComm::setOutBufferCount(int n)
{
    if (n == 0)
        port_.discardOutput();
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
    setRThreshold(1);
    setInputMode(1);
}

void SerialComm::output(const QByteArray &bytes)
{
    // A failed write closes the port: the link says so.
    port_.write(bytes);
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
    port_.pull();
}

void SerialComm::onReceived(const QByteArray &chunk)
{
    buffer_.append(chunk);
    emit chunkReceived(chunk);
    checkThreshold();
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
    if (!portOpen() || rThreshold_ <= 0 || buffer_.size() < rThreshold_) {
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

void SerialComm::closeAfterFailure(const QString &reason)
{
    openFailure_ = port_.failure();
    buffer_.clear();
    rearm();
    lastOpenError_ = reason;
    emit portLost(reason);
}

} // namespace rtu
