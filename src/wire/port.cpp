// SPDX-License-Identifier: GPL-3.0-or-later
#include "wire/port.h"

#include "wire/netaddress.h"
#include "wire/seriallink.h"
#include "wire/tcplink.h"

#include <QCoreApplication>

namespace rtu {

namespace {

// The operator's texts, translated in the serial component's context, where they always were.
struct Text {
    Q_DECLARE_TR_FUNCTIONS(MSComm1)
};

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

Port::Port(QObject *parent) : QObject(parent) {}

Port::~Port()
{
    if (link_)
        link_->close();
}

std::unique_ptr<Link> Port::makeLink(const QString &name)
{
    if (!isNetAddress(name))
        return std::make_unique<SerialLink>(name);
    QString why;
    const auto address = parseNetAddress(name, &why);
    if (!address)
        return std::make_unique<RefusedLink>(Text::tr("%1 不是有效的网络地址：%2").arg(name, why));
    return std::make_unique<TcpLink>(*address);
}

void Port::drop()
{
    if (!link_)
        return;
    // It may be the one whose signal is being delivered (a lost port opened again at once):
    // it goes once that has returned, and with this port at the latest.
    link_->disconnect(this);
    link_->close();
    Link *old = link_.release();
    old->setParent(this);
    old->deleteLater();
}

bool Port::open(const QString &name, const LineSettings &line)
{
    if (opening_)
        return false;
    drop();
    line_ = line;
    auto link = makeLink(name);
    link->applyLine(line_);
    opening_ = true;
    const bool opened = link->open();
    opening_ = false;
    error_ = link->error();
    failure_ = link->failure();
    if (!opened)
        return false;
    connect(link.get(), &Link::readyRead, this, &Port::onReadyRead);
    connect(link.get(), &Link::bytesWritten, this, &Port::bytesWritten);
    connect(link.get(), &Link::strayReceived, this, &Port::strayReceived);
    connect(link.get(), &Link::lost, this, &Port::onLost);
    link_ = std::move(link);
    name_ = name;
    return true;
}

void Port::close()
{
    if (link_)
        link_->close();
}

bool Port::isOpen() const { return link_ && link_->isOpen(); }

bool Port::isNetwork() const { return isOpen() ? link_->isNetwork() : isNetAddress(name_); }

void Port::applyLine(const LineSettings &line)
{
    line_ = line;
    if (isOpen())
        link_->applyLine(line_);
}

bool Port::write(const QByteArray &bytes)
{
    return isOpen() && !bytes.isEmpty() && link_->write(bytes);
}

qint64 Port::bytesAvailable() const { return isOpen() ? link_->bytesAvailable() : 0; }

QByteArray Port::pull()
{
    if (!isOpen() || link_->bytesAvailable() <= 0)
        return {};
    const QByteArray chunk = link_->readAll();
    emit received(chunk);
    return chunk;
}

void Port::discardInput()
{
    if (isOpen())
        link_->discardInput();
}

void Port::discardOutput()
{
    if (isOpen())
        link_->discardOutput();
}

void Port::wakeAfter(int bytes)
{
    if (isOpen())
        link_->wakeAfter(bytes);
}

void Port::pullIn()
{
    if (isOpen())
        link_->pullIn();
}

void Port::onReadyRead()
{
    // The link does not signal again while this runs: whatever it reads meanwhile is taken by
    // the loop.
    while (isOpen() && link_->bytesAvailable() > 0)
        pull();
}

void Port::onLost(const QString &reason)
{
    failure_ = link_ ? link_->failure() : LinkFailure::Other;
    close();
    error_ = reason;
    emit lost(reason);
}

} // namespace rtu
