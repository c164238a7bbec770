// SPDX-License-Identifier: GPL-3.0-or-later
#include "mscomm/serialcomm.h"

#include "files/commsettings.h"
#include "wire/portmap.h"
#include "wire/netaddress.h"
#include "wire/seriallink.h"
#include "wire/tcplink.h"

#include <QCoreApplication>

namespace rtu {

namespace {

// The operator's texts, translated in one context; the Chinese is the source text.
struct Text {
    Q_DECLARE_TR_FUNCTIONS(MSComm1)
};

// The one place that differs between the platforms: which device or address port n names.
// On Windows port n is COMn unless ports.set gives it a network address.
QString platformName(int n, const FileLayout &files)
{
    const QMap<int, QString> map = readPortMap(files.settingsPath(QStringLiteral("ports.set")));
#ifdef Q_OS_WIN
    const QString mapped = map.value(n);
    return isNetAddress(mapped) ? mapped : QStringLiteral("COM%1").arg(n);
#else
    return deviceForPort(n, map);
#endif
}

// A link whose open fails at once with the reason: a malformed network address.
class RefusedLink : public Link {
public:
    explicit RefusedLink(const QString &reason) : reason_(reason) {}
    bool open() override
    {
        setFailure(LinkFailure::Other, reason_);
        return false;
    }
    void close() override {}
    bool isOpen() const override { return false; }
    qint64 bytesAvailable() const override { return 0; }
    QByteArray readAll() override { return {}; }
    bool write(const QByteArray &) override { return false; }

private:
    QString reason_;
};

} // namespace

SerialComm::SerialComm(QObject *parent) : QObject(parent) {}

SerialComm::~SerialComm()
{
    closeDevice();
}

void SerialComm::closeDevice()
{
    if (link_)
        link_->close();
}

void SerialComm::dropLink()
{
    if (!link_)
        return;
    // It may be the one whose signal is being delivered (a lost port opened again at once):
    // it goes once that has returned, and with this component at the latest.
    link_->disconnect(this);
    link_->close();
    Link *old = link_.release();
    old->setParent(this);
    old->deleteLater();
}

bool SerialComm::setCommPort(int n)
{
    // As on the original component, the number of an open port cannot change.
    if (n < 1 || n > MaxPortNumber || portOpen())
        return false;
    port_ = n;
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
    if (portOpen())
        link_->applyLine(line_);
    return true;
}

bool SerialComm::isNetworkLink() const
{
    return portOpen() ? link_->isNetwork() : isNetAddress(deviceName());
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

std::unique_ptr<Link> SerialComm::makeLink(const QString &name)
{
    if (!isNetAddress(name))
        return std::make_unique<SerialLink>(name);
    QString why;
    const auto address = parseNetAddress(name, &why);
    if (!address)
        return std::make_unique<RefusedLink>(Text::tr("%1 不是有效的网络地址：%2").arg(name, why));
    return std::make_unique<TcpLink>(*address);
}

bool SerialComm::openDevice()
{
    // A connect in progress (a network link) is not started twice.
    if (opening_)
        return false;
    const QString name = deviceName();
    dropLink();
    auto link = makeLink(name);
    link->applyLine(line_);
    opening_ = true;
    const bool opened = link->open();
    opening_ = false;
    lastOpenError_ = link->error();
    openFailure_ = link->failure();
    if (!opened)
        return false;
    connect(link.get(), &Link::readyRead, this, &SerialComm::onReadyRead);
    connect(link.get(), &Link::bytesWritten, this, &SerialComm::bytesWritten);
    connect(link.get(), &Link::strayReceived, this, &SerialComm::strayReceived);
    connect(link.get(), &Link::lost, this, &SerialComm::closeAfterFailure);
    link_ = std::move(link);
    buffer_.clear();
    openedName_ = name;
    rearm();
    return true;
}

bool SerialComm::portOpen() const { return link_ && link_->isOpen(); }

QString SerialComm::deviceName() const { return device_.isEmpty() ? deviceNameFor(port_) : device_; }

QString SerialComm::deviceNameFor(int n) const
{
    if (n < 1 || n > MaxPortNumber)
        return {};
    return platformName(n, files_);
}

int SerialComm::inBufferCount() const
{
    return int(buffer_.size() + (portOpen() ? link_->bytesAvailable() : 0));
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
        link_->discardInput();
    }
    buffer_.clear();
    rearm();
}

void SerialComm::setOutBufferCount(int n)
{
    if (n == 0 && portOpen())
        link_->discardOutput();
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
    // A failed write closes the port: the link says so.
    if (portOpen() && !bytes.isEmpty())
        link_->write(bytes);
}

QByteArray SerialComm::take(int max)
{
    pull();
    QByteArray taken = buffer_.left(qMax(0, max));
    buffer_.remove(0, taken.size());
    rearm();
    return taken;
}

void SerialComm::wakeAfter(int bytes)
{
    if (portOpen())
        link_->wakeAfter(bytes);
}

void SerialComm::pullIn()
{
    if (portOpen())
        link_->pullIn();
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
    if (!portOpen() || link_->bytesAvailable() <= 0)
        return;
    const QByteArray chunk = link_->readAll();
    buffer_.append(chunk);
    emit chunkReceived(chunk);
}

void SerialComm::onReadyRead()
{
    // The link does not signal again while this runs: whatever it reads meanwhile is
    // collected by the loop.
    while (portOpen() && link_->bytesAvailable() > 0) {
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
    openFailure_ = link_ ? link_->failure() : LinkFailure::Other;
    closeDevice();
    buffer_.clear();
    rearm();
    lastOpenError_ = reason;
    emit portLost(reason);
}

} // namespace rtu
