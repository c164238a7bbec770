#include "address/addressframes.h"

#include "link/framecodec.h"

namespace address {

namespace {

constexpr quint8 ReadAddressFunction = 0x25;
constexpr quint8 WriteRegisterFunction = 0x06;
// The sub-function of the address change, carried as the high byte of the register address.
constexpr quint8 ChangeAddressSubFunction = 0x0B;

QByteArray eightByteFrame(quint8 device, quint8 function, quint8 b2, quint8 b3, quint8 b4,
                          quint8 b5)
{
    QByteArray frame(8, '\0');
    frame[0] = char(device);
    frame[1] = char(function);
    frame[2] = char(b2);
    frame[3] = char(b3);
    frame[4] = char(b4);
    frame[5] = char(b5);
    rtu::putCrc(frame, 5);
    return frame;
}

} // namespace

QByteArray readAddressRequest()
{
    return eightByteFrame(WildcardAddress, ReadAddressFunction, 0x02, 0x00, 0x00, 0x01);
}

QByteArray changeAddressRequest(quint8 present, quint8 next)
{
    return eightByteFrame(present, WriteRegisterFunction, ChangeAddressSubFunction, 0x00, 0x00,
                          next);
}

std::optional<quint8> addressFromReply(const QByteArray &reply)
{
    if (reply.size() < 4 || quint8(reply[1]) != ReadAddressFunction)
        return std::nullopt;
    return quint8(reply[3]);
}

} // namespace address
