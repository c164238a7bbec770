// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The reply dispatcher: takes each reply from the port by the pending request's ReplyLength,
// shows it as state text and hands it to the handler registered for the pending CommandKind.

#include "mscomm/linkstate.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <functional>

namespace rtu {

class SerialComm;

// A handler returns false when it ends the event early: imgConnected is then not brought to
// the front.
using ReplyHandler = std::function<bool(const QByteArray &reply)>;

class ReplyDispatcher : public QObject {
    Q_OBJECT
public:
    ReplyDispatcher(SerialComm &port, LinkState &state, QObject *parent = nullptr);

    // Each feature registers the handler of the kinds it sends; the link knows no feature.
    void registerHandler(qint16 kind, ReplyHandler handler);

    // The window's side of a reply: txtState and the indicator image.
    std::function<void(const QString &stateText)> showStateText;
    std::function<void()> showConnected;

    // Runs for every port event.
    void onComm();

private:
    SerialComm &port_;
    LinkState &state_;
    QHash<qint16, ReplyHandler> handlers_;
};

} // namespace rtu
