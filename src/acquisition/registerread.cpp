// SPDX-License-Identifier: GPL-3.0-or-later
#include "acquisition/registerread.h"

#include "modbus/framecodec.h"

namespace acquisition {

QByteArray registerReadRequest(quint8 station, quint8 function, quint8 start, quint8 count,
                               quint8 channel)
{
    // The channel takes the high byte of the register address, the start its low byte.
    return rtu::buildFrame({station, function, channel, start, 0x00, count});
}

rtu::Request registerRead(quint8 station, quint8 function, quint8 start, quint8 count,
                          quint8 channel)
{
    rtu::Request request;
    request.kind = rtu::RequestKind::RegisterRead;
    request.frame = registerReadRequest(station, function, start, count, channel);
    request.replyLength = replyLength(count);
    request.threshold = request.replyLength;
    request.awaited = request.replyLength;
    request.timeoutMs = ReplyWaitMs;
    request.steps = rtu::Request::Steps::Read;
    return request;
}

rtu::Request channelRead(quint8 station, quint8 function, quint8 start, quint8 count,
                         quint8 channel)
{
    rtu::Request request = registerRead(station, function, start, count, channel);
    request.kind = rtu::RequestKind::ChannelRead;
    request.setsReply = false;
    request.timeoutMs = ChannelWaitMs;
    return request;
}

} // namespace acquisition
