// SPDX-License-Identifier: GPL-3.0-or-later
#include "framer.h"

#include "modbus/framecodec.h"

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

namespace {

// Requests longer than any the tool sends are noise; the buffer never grows past this.
constexpr int MaxBuffer = 512;

bool knownFunction(quint8 fn)
{
    return fn == 0x03 || fn == 0x04 || fn == 0x06 || fn == 0x22 || fn == 0x25;
}

} // namespace

bool Framer::completeAt(const QByteArray &buffer, int offset, int *length)
{
    const QByteArray head = buffer.mid(offset, 3);
    if (head.size() < 3 || !knownFunction(quint8(head[1])))
        return false;
    *length = expectedLength(head);
    return buffer.size() - offset >= *length
        && crcMatches(buffer.mid(offset, *length), coveredLength(*length));
}

QList<QByteArray> Framer::feed(const QByteArray &bytes)
{
    buffer_ += bytes;
    if (buffer_.size() > MaxBuffer) {
        buffer_.remove(0, buffer_.size() - MaxBuffer);
        ++dropped_;
    }
    QList<QByteArray> frames;
    for (int offset = 0; offset + 3 <= buffer_.size(); ++offset) {
        int length = 0;
        if (!completeAt(buffer_, offset, &length))
            continue;
        // What lies ahead of a good frame is a request of another length if its own CRC
        // matches, and noise if not.
        const QByteArray ahead = buffer_.left(offset);
        if (ahead.size() >= 4 && crcMatches(ahead, int(ahead.size()) - 2))
            frames.append(ahead);
        else if (!ahead.isEmpty())
            ++dropped_;
        frames.append(buffer_.mid(offset, length));
        buffer_.remove(0, offset + length);
        offset = -1;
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

qint64 characterNanoseconds(int baud)
{
    return (qint64(BitsPerCharacter) * 1000000000 + baud / 2) / baud;
}

int silenceMicroseconds(int baud)
{
    // Above 19200 baud Modbus fixes the gap at 1750 us.
    return baud > 19200 ? 1750 : int((3.5 * BitsPerCharacter * 1000000.0) / baud + 0.5);
}

} // namespace sim
