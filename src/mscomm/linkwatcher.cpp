// SPDX-License-Identifier: GPL-3.0-or-later
#include "mscomm/linkwatcher.h"

#include "mscomm/serialcomm.h"
#include "modbus/traffic.h"
#include "mscomm/waitms.h"

#include <QCoreApplication>

namespace rtu {

namespace {

// The operator's texts, translated in one context; the Chinese is the source text.
struct Text {
    Q_DECLARE_TR_FUNCTIONS(LinkWatcher)
};

} // namespace

LinkWatcher::LinkWatcher(SerialComm &port, QObject *parent) : QObject(parent), port_(port)
{
    retry_.setInterval(RetryMs);
    connect(&retry_, &QTimer::timeout, this, &LinkWatcher::retry);
    connect(&port_, &SerialComm::portLost, this, &LinkWatcher::onLost);
}

LinkEvent LinkWatcher::event(LinkEvent::Kind kind, const QString &detail) const
{
    LinkEvent e;
    e.kind = kind;
    e.timeUs = monotonicMicros();
    e.port = port_.commPort();
    e.device = port_.deviceName();
    e.text = kind == LinkEvent::Kind::Lost ? Text::tr("串口已断开") : Text::tr("串口已重新连接");
    e.detail = detail;
    return e;
}

void LinkWatcher::onLost(const QString &reason)
{
    lostPort_ = port_.commPort();
    retry_.start();
    emit linkEvent(event(LinkEvent::Kind::Lost, reason));
}

void LinkWatcher::retry()
{
    // Another port number picked by the operator is his to open; a closing program opens none.
    if (isQuitting() || port_.commPort() != lostPort_) {
        retry_.stop();
        return;
    }
    // The operator may have picked the entry again and got it open already.
    if (!port_.portOpen()) {
        port_.setPortOpen(true);
        if (!port_.portOpen())
            return;
    }
    retry_.stop();
    emit linkEvent(event(LinkEvent::Kind::Reconnected, {}));
}

} // namespace rtu
