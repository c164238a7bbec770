// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Cuts the byte stream from the line into request frames. A request of a function the module
// knows (3, 4, 6, 0x22, 0x25) ends when it reaches the length its header announces (8 bytes; 9
// for the auto search 0x06 0x0C and 15 for the serial write 0x22 0x0C, each with a trailing
// 0x00 after its CRC), so it is answered without waiting; anything else ends at a silence of
// 3.5 characters. Frames whose CRC-16 does not match are dropped without a word, and so are
// bytes ahead of a good frame that are no frame themselves.

#include <QByteArray>
#include <QList>

namespace sim {

class Framer {
public:
    // The frames completed by these bytes.
    QList<QByteArray> feed(const QByteArray &bytes);
    // The line went quiet: what is buffered is a frame if its CRC matches, else noise.
    QList<QByteArray> silence();

    bool pending() const { return !buffer_.isEmpty(); }
    // Forgets what is buffered, as a receiver does with bytes it could not make out.
    void clear() { buffer_.clear(); }
    int dropped() const { return dropped_; }

    // Bytes of the frame that starts with these header bytes, CRC and trailer included.
    static int expectedLength(const QByteArray &head);
    // Bytes covered by the CRC in a frame of that length (the trailer is not).
    static int coveredLength(int frameLength);
    static bool crcMatches(const QByteArray &frame, int covered);
    // A request of a function the module knows, complete and with a good CRC, starts at offset.
    static bool completeAt(const QByteArray &buffer, int offset, int *length);

private:
    QByteArray buffer_;
    int dropped_ = 0;
};

// One character on an 8N1 line is 10 bits (start, 8 data, stop); the simulator uses that
// everywhere, for the pace of its replies and for the silence that ends a frame.
constexpr int BitsPerCharacter = 10;
qint64 characterNanoseconds(int baud);
// Microseconds of 3.5 characters at baud.
int silenceMicroseconds(int baud);

} // namespace sim
