#include "framer.h"

#include "link/framecodec.h"

namespace sim {

namespace {

constexpr int PlainLength = 8;
constexpr int SearchLength = 9;
constexpr int WriteLength = 15;

} // namespace

int Framer::expectedLength(const QByteArray &head)
{
    if (head.size() < 3)
        return PlainLength;
    const quint8 fn = quint8(head[1]);
    const quint8 sub = quint8(head[2]);
    if (fn == 0x06 && sub == 0x0C)
        return SearchLength;
    if (fn == 0x22 && sub == 0x0C)
        return WriteLength;
    return PlainLength;
}

int Framer::coveredLength(int frameLength)
{
    return frameLength == PlainLength ? PlainLength - 2 : frameLength - 3;
}

bool Framer::crcMatches(const QByteArray &frame, int covered)
{
    if (covered < 1 || frame.size() < covered + 2)
        return false;
    const rtu::Crc crc = rtu::Crc16(frame, qint16(covered - 1));
    // The low byte of the CRC goes first on the line.
    return quint8(frame[covered]) == crc.CrcLow && quint8(frame[covered + 1]) == crc.CrcHigh;
}

QList<QByteArray> Framer::feed(const QByteArray &bytes)
{
    buffer_ += bytes;
    QList<QByteArray> frames;
    while (buffer_.size() >= 3 && buffer_.size() >= expectedLength(buffer_)) {
        const int length = expectedLength(buffer_);
        if (crcMatches(buffer_, coveredLength(length))) {
            frames.append(buffer_.left(length));
            buffer_.remove(0, length);
        } else if (buffer_.size() > length) {
            // Noise ahead of a frame: slide until a frame lines up again.
            buffer_.remove(0, 1);
            ++dropped_;
        } else {
            break;
        }
    }
    return frames;
}

QList<QByteArray> Framer::silence()
{
    QList<QByteArray> frames;
    const int n = int(buffer_.size());
    if (n >= 4 && crcMatches(buffer_, n - 2))
        frames.append(buffer_);
    else if (n >= 5 && buffer_.endsWith('\0') && crcMatches(buffer_, n - 3))
        frames.append(buffer_);
    else if (n > 0)
        ++dropped_;
    buffer_.clear();
    return frames;
}

int silenceMicroseconds(int baud)
{
    // Above 19200 baud Modbus fixes the gap at 1750 us.
    return baud > 19200 ? 1750 : int((3.5 * 11 * 1000000.0) / baud + 0.5);
}

} // namespace sim
