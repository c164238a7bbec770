// SPDX-License-Identifier: GPL-3.0-or-later
#include "mscomm/dispatcher.h"

#include "modbus/framecodec.h"
#include "mscomm/serialcomm.h"

namespace rtu {

ReplyDispatcher::ReplyDispatcher(SerialComm &port, LinkState &state, QObject *parent)
    : QObject(parent), port_(port), state_(state)
{
}

void ReplyDispatcher::registerHandler(qint16 kind, ReplyHandler handler)
{
    handlers_.insert(kind, std::move(handler));
}

void ReplyDispatcher::onComm()
{
    if (port_.commEvent() != SerialComm::ReceiveEvent)
        return;
    port_.setInputLen(state_.ReplyLength);
    // Exactly ReplyLength bytes, or none when fewer are buffered; what the read does not take
    // belongs to no reply and is dropped.
    const QByteArray reply = port_.input();
    port_.setInBufferCount(0);
    if (showStateText)
        showStateText(stateText(reply));
    const auto handler = handlers_.constFind(state_.CommandKind);
    if (handler != handlers_.constEnd() && !(*handler)(reply))
        return;
    if (showConnected)
        showConnected();
}

} // namespace rtu
