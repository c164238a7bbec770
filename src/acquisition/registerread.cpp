// SPDX-License-Identifier: GPL-3.0-or-later
#include "acquisition/registerread.h"

#include "mscomm/road.h"

#include "modbus/requesttable.h"

namespace acquisition {

qint16 replyLength(quint8 count)
{
    // Even 255 registers give 5 + 2 x 255 = 515 bytes, so the narrowing to qint16 loses nothing.
    return qint16(rtu::replyLength(rtu::RequestKind::RegisterRead, count));
}

QByteArray registerReadRequest(quint8 station, quint8 function, quint8 start, quint8 count,
                               quint8 channel)
{
    // The fields are named because five adjacent quint8 values would swap unnoticed, and channel
    // comes last in the parameters but before start here. Channel 2 with start 5 asks for register
    // 0x0205.
    return rtu::buildRequest(rtu::RequestKind::RegisterRead, {.address = station, .function = function,
                                                              .channel = channel, .start = start, .count = count});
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
    // Starts from the single-channel read, so the frame and the awaited length are the same;
    // changing the kind afterwards does not alter the bytes already built.
    rtu::Request request = registerRead(station, function, start, count, channel);
    request.kind = rtu::RequestKind::ChannelRead;
    request.setsReply = false;
    request.timeoutMs = ChannelWaitMs;
    return request;
}

} // namespace acquisition
