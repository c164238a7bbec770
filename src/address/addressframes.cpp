// SPDX-License-Identifier: GPL-3.0-or-later
#include "address/addressframes.h"

#include "mscomm/road.h"

namespace address {

using rtu::RequestKind;

QByteArray readAddressRequest(quint8 at)
{
    return rtu::buildRequest(RequestKind::AddressRead, {.address = at});
}

QByteArray changeAddressRequest(quint8 present, quint8 next)
{
    return rtu::buildRequest(RequestKind::AddressChange, {.address = present, .next = next});
}

rtu::Request readAddress()
{
    rtu::Request request;
    request.kind = RequestKind::AddressRead;
    // With no argument the request goes to the wildcard address, so the operator need not know the
    // module's own.
    request.frame = readAddressRequest();
    request.replyLength = qint16(rtu::replyLength(request.kind));
    request.threshold = ReadAddressThreshold;
    // Still the full reply length, although the threshold above is one byte lower; the two must
    // not be made equal by habit.
    request.awaited = request.replyLength;
    return request;
}

rtu::Request changeAddress(quint8 present, quint8 next)
{
    rtu::Request request;
    request.kind = RequestKind::AddressChange;
    request.frame = changeAddressRequest(present, next);
    // The module echoes the write-register request.
    request.replyLength = qint16(rtu::replyLength(request.kind));
    // Equal to the whole echo: address, function code, two register bytes, two value bytes and two
    // CRC bytes make 8.
    request.threshold = ChangeAddressThreshold;
    request.awaited = request.replyLength;
    return request;
}

std::optional<quint8> addressFromReply(const QByteArray &reply)
{
    // The size is tested first, so neither offset 1 nor offset 3 is read past the end. Address 0
    // is returned as a value, so callers must test for nullopt, not for zero.
    if (reply.size() < 4 || quint8(reply[1]) != rtu::requestRow(RequestKind::AddressRead).function)
        return std::nullopt;
    return quint8(reply[3]);
}

} // namespace address
