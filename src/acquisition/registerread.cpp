#include "acquisition/registerread.h"

#include "link/framecodec.h"

namespace acquisition {

QByteArray registerReadRequest(quint8 station, quint8 function, quint8 start, quint8 count,
                               quint8 channel)
{
    QByteArray frame(6, '\0');
    frame[0] = char(station);
    frame[1] = char(function);
    frame[2] = char(channel);
    frame[3] = char(start);
    frame[4] = 0;
    frame[5] = char(count);
    rtu::putCrc(frame, 5);
    return frame;
}

} // namespace acquisition
