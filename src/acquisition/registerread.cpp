#include "acquisition/registerread.h"

#include "link/framecodec.h"

namespace acquisition {

QByteArray registerReadRequest(quint8 station, quint8 function, quint8 start, quint8 count,
                               quint8 channel)
{
    // The channel takes the high byte of the register address, the start its low byte.
    return rtu::buildFrame({station, function, channel, start, 0x00, count});
}

} // namespace acquisition
