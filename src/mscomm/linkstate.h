// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Window-level values of the link that every sender and the reply dispatcher share.

#include <QString>
#include <QtGlobal>

namespace rtu {

struct LinkState {
    qint16 CommandKind = 0;   // kind of the request whose reply is awaited; never reset
    qint16 ReplyLength = 0;   // bytes the dispatcher takes for that reply; 0 takes all
    QString CommandText;      // hex text of the last request, as shown in txtCommand
    qint16 PortNumber = 0;
    qint16 BaudRate = 0;
    bool PortOk = false;
    quint8 CurrentChannel = 0; // channel of the current register read
};

} // namespace rtu
