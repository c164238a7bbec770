// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The register read of one channel: its request and the sizes of its reply. Qt Core only.


#include <QByteArray>
#include <QtGlobal>

// The window's description of a request (mscomm/road.h); the programs beside the window use
// only the frames.
namespace rtu {
struct Request;
}

namespace acquisition {

constexpr qint16 RegisterReadKind = 1;

// Address, function code, byte count, two bytes per register, two CRC bytes.
qint16 replyLength(quint8 count);

// station, function, register address 256 x channel + start (high byte first), count, CRC.
// The register count never exceeds one byte, so its high byte is always 0.
QByteArray registerReadRequest(quint8 station, quint8 function, quint8 start, quint8 count,
                               quint8 channel);

// The single-channel read waits 200 ms for its reply, a channel of the ten-channel read 300 ms.
constexpr int ReplyWaitMs = 200;
constexpr int ChannelWaitMs = 300;

// The request values of the two reads. The ten-channel read takes its replies itself, so it
// leaves ReplyLength and the receive threshold as they are.
rtu::Request registerRead(quint8 station, quint8 function, quint8 start, quint8 count,
                          quint8 channel);
rtu::Request channelRead(quint8 station, quint8 function, quint8 start, quint8 count,
                         quint8 channel);

} // namespace acquisition
