// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the request road records of the line: every frame written, every chunk read, and one
// closing record for each exchange. Observers read these; nothing here changes what the tool
// does with the bytes.

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QtGlobal>

namespace rtu {

// The request's own kind. CommandKind is not enough: the ten-channel read leaves it stale.
enum class RequestKind {
    None,          // bytes outside any exchange
    RegisterRead,  // single-channel read and its loop
    ChannelRead,   // one channel of the ten-channel read
    SerialRead,
    SerialWrite,
    ReadIn,
    Search,
    AddressRead,
    AddressChange,
};

enum class Direction { Sent, Received };

// What a link's framing carries, and so what a reply's checks can know. RTU: every byte as on
// the serial line, the CRC-16 included. MBAP (Modbus TCP): the transaction, unit and length of
// the header, checked by the link; no CRC crosses the network, and the two bytes where an RTU
// frame has it are zero.
enum class Framing { Rtu, Mbap };

// Monotonic microseconds since the first call in this process.
qint64 monotonicMicros();

struct TrafficChunk {
    qint64 timeUs = 0;
    int port = 0;      // the COM number
    QString device;    // the device that number opened
    Direction direction = Direction::Sent;
    RequestKind kind = RequestKind::None; // of the request written, or of the open exchange
    quint64 exchange = 0;                 // 0: no exchange was open
    // Bytes while no exchange was open: after a whole reply, before the next request or the end
    // of the hold, they make that exchange doubtful (its id); after the hold they are extra,
    // bytes of no request, which nothing but the record of the line sees.
    quint64 doubts = 0;
    bool extra = false;
    Framing framing = Framing::Rtu;
    // A Modbus TCP reply whose transaction or unit id answers no request of ours.
    bool foreignAdu = false;
    QByteArray bytes;
};

// The verdict on a reply, by the checks of checkReply (replycheck.h) and the engine's rules of
// doubt (exchanger.h): the one vocabulary of every program.
enum class ReplyVerdict {
    Good,          // complete and it answers its request
    BadCrc,        // complete, CRC-16 does not check
    Short,         // some bytes, fewer than awaited, when the exchange closed
    Missing,       // no byte at all
    Exception,     // a Modbus exception reply (function code with its high bit set)
    WrongAddress,  // from another address than the request's
    WrongFunction, // of another function than the request's
    Mismatch,      // the byte count or sub-function does not match the request
    Long,          // more bytes than the reply has, in the reply itself
    Doubtful,      // bytes came after the reply, or inside its guard: it may have been a late one
};

enum class CloseReason { Complete, NextRequest, TimeUp, PortClosed };

struct ExchangeRecord {
    quint64 id = 0;
    RequestKind kind = RequestKind::None;
    int port = 0;
    QString device;
    QByteArray request;
    qint64 writtenUs = 0;     // the port reported the request's last byte written
    qint64 firstByteUs = -1;  // -1: no byte came
    qint64 lastByteUs = -1;
    qint64 closedUs = 0;
    QByteArray reply;         // every byte received while the exchange was open
    QByteArray tail;          // bytes after a whole reply, before the next request or the hold's end
    int awaited = 0;          // bytes the reply has when complete
    ReplyVerdict verdict = ReplyVerdict::Missing;
    quint8 exceptionCode = 0;
    CloseReason reason = CloseReason::TimeUp;
    bool probe = false;       // a bus scan's probe
    Framing framing = Framing::Rtu; // of the link the exchange ran over
    // Of a reply-driven exchange with its retries: the record is its last attempt's.
    int attempts = 0;
    bool portLost = false;    // the port was closed, or closed itself, under the exchange
    bool aborted = false;
    // The line never fell quiet before an attempt: it went out after the longest wait, and a
    // failed one is not retried.
    bool lineNeverQuiet = false;
    int strayBytes = 0;       // bytes of no reply, thrown away during this exchange
    bool ok() const { return verdict == ReplyVerdict::Good && !portLost && !aborted; }
};

// Running counts since the start or the last reset. Round trips in microseconds: from the
// request's last byte written to the read that completed the reply.
struct TrafficStats {
    qint64 requests = 0;
    qint64 complete = 0;   // the awaited bytes came, whatever the verdict on them
    qint64 shortReplies = 0;
    qint64 missing = 0;
    qint64 crcErrors = 0;
    qint64 exceptions = 0;
    qint64 wrongAddress = 0;
    qint64 wrongFunction = 0;
    qint64 mismatched = 0;
    qint64 extraBytes = 0;
    qint64 doubtful = 0;   // complete exchanges that turned doubtful afterwards
    qint64 medianRoundTripUs = 0;
    qint64 p95RoundTripUs = 0;
    qint64 maxRoundTripUs = 0;
};

} // namespace rtu

Q_DECLARE_METATYPE(rtu::TrafficChunk)
Q_DECLARE_METATYPE(rtu::ExchangeRecord)
