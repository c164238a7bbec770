// SPDX-License-Identifier: GPL-3.0-or-later
#include "address/addressframes.h"

#include "modbus/framecodec.h"

namespace address {

namespace {

constexpr quint8 ReadAddressFunction = 0x25;
constexpr quint8 WriteRegisterFunction = 0x06;
// The sub-function of the address change, carried as the high byte of the register address.
constexpr quint8 ChangeAddressSubFunction = 0x0B;

} // namespace

QByteArray readAddressRequest(quint8 at)
{
    return rtu::buildFrame({at, ReadAddressFunction, 0x02, 0x00, 0x00, 0x01});
}

QByteArray changeAddressRequest(quint8 present, quint8 next)
{
    return rtu::buildFrame({present, WriteRegisterFunction, ChangeAddressSubFunction, 0x00, 0x00, next});
}

rtu::Request readAddress()
{
    rtu::Request request;
    request.kind = rtu::RequestKind::AddressRead;
    request.frame = readAddressRequest();
    request.replyLength = ReadAddressReplyLength;
    request.threshold = ReadAddressThreshold;
    request.awaited = ReadAddressReplyLength;
    return request;
}

rtu::Request changeAddress(quint8 present, quint8 next)
{
    rtu::Request request;
    request.kind = rtu::RequestKind::AddressChange;
    request.frame = changeAddressRequest(present, next);
    request.replyLength = ChangeAddressReplyLength;
    request.threshold = ChangeAddressThreshold;
    request.awaited = ChangeAddressReplyLength;
    return request;
}

std::optional<quint8> addressFromReply(const QByteArray &reply)
{
    if (reply.size() < 4 || quint8(reply[1]) != ReadAddressFunction)
        return std::nullopt;
    return quint8(reply[3]);
}

} // namespace address
