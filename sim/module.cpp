// SPDX-License-Identifier: GPL-3.0-or-later
#include "module.h"

#include "modbus/framecodec.h"
#include "onewire.h"

namespace sim {

namespace {

constexpr quint8 FnReadHolding = 0x03;
constexpr quint8 FnReadInput = 0x04;
constexpr quint8 FnWriteRegister = 0x06;
constexpr quint8 FnSerials = 0x22;
constexpr quint8 FnAddress = 0x25;

constexpr quint8 SubReadIn = 0x01;
constexpr quint8 SubReadSerials = 0x02;
// The same value as RegSearch below. Only the function code in byte 1 tells the two apart, so byte
// 2 must not be judged on its own.
constexpr quint8 SubWriteSerial = 0x0C;
constexpr quint8 RegChangeAddress = 0x0B;
constexpr quint8 RegSearch = 0x0C;

// Modbus allows at most 125 registers in one read reply.
constexpr int MaxReadCount = 125;

// A request's data bytes lie ahead of its CRC: six header bytes and the CRC, twelve for the
// serial write. A shorter frame would have its CRC read as data.
int layoutLength(RequestKind kind)
{
    // The serial write has address, function, sub-function, channel and position in bytes 0 to 4,
    // seven ROM bytes in 5 to 11 and the CRC in 12 and 13, hence 14. A trailer after the CRC is
    // not required here.
    return kind == RequestKind::Write ? 14 : 8;
}

// Reads past the end give 0, so classify() can look at a frame before its length has been checked.
// The cast keeps bytes from 0x80 up from turning negative where char is signed.
quint8 at(const QByteArray &frame, int offset)
{
    return offset < frame.size() ? quint8(frame[offset]) : 0;
}

} // namespace

QString kindName(RequestKind kind)
{
    switch (kind) {
    case RequestKind::Read: return QStringLiteral("read");
    case RequestKind::Serials: return QStringLiteral("serials");
    case RequestKind::Write: return QStringLiteral("write");
    case RequestKind::ReadIn: return QStringLiteral("readin");
    case RequestKind::Search: return QStringLiteral("search");
    case RequestKind::Address: return QStringLiteral("address");
    case RequestKind::Change: return QStringLiteral("change");
    case RequestKind::Other: break;
    }
    return QStringLiteral("other");
}

// Searches through kindName(), so the two directions cannot disagree. A new kind must also be
// added to this list, or its name will not be found. The match is exact, including case.
std::optional<RequestKind> kindFromName(const QString &name)
{
    for (RequestKind kind : {RequestKind::Read, RequestKind::Serials, RequestKind::Write,
                             RequestKind::ReadIn, RequestKind::Search, RequestKind::Address,
                             RequestKind::Change, RequestKind::Other})
        if (kindName(kind) == name)
            return kind;
    return std::nullopt;
}

// For functions 3 and 4, byte 2 is the channel and plays no part in the choice. For 0x22 and 0x06
// it selects the operation, and a value not listed here falls through to Other.
RequestKind classify(const QByteArray &frame)
{
    const quint8 fn = at(frame, 1);
    const quint8 sub = at(frame, 2);
    if (fn == FnReadHolding || fn == FnReadInput)
        return RequestKind::Read;
    if (fn == FnSerials && sub == SubReadSerials)
        return RequestKind::Serials;
    if (fn == FnSerials && sub == SubWriteSerial)
        return RequestKind::Write;
    if (fn == FnSerials && sub == SubReadIn)
        return RequestKind::ReadIn;
    if (fn == FnWriteRegister && sub == RegSearch)
        return RequestKind::Search;
    if (fn == FnWriteRegister && sub == RegChangeAddress)
        return RequestKind::Change;
    if (fn == FnAddress)
        return RequestKind::Address;
    return RequestKind::Other;
}

QByteArray withCrc(QByteArray bytes)
{
    // The second argument is the index of the last byte, not the length: 5 bytes pass 4.
    const rtu::Crc crc = rtu::Crc16(bytes, qint16(bytes.size() - 1));
    bytes.append(char(crc.CrcLow));
    bytes.append(char(crc.CrcHigh));
    return bytes;
}

Module::Module(quint8 address, int channels, SerialTables tables, TemperatureModel temperatures)
    : address_(address), channels_(channels), tables_(std::move(tables)),
      temperatures_(std::move(temperatures))
{
}

Reply Module::answer(const QByteArray &frame, qint64 msSinceStart)
{
    Reply reply;
    reply.kind = classify(frame);
    const quint8 to = at(frame, 0);
    // Address 0 is the Modbus broadcast, which no module answers; the wildcard 250 is
    // answered for the address read only, as every module on the line would answer it.
    const bool forUs = to == address_ || (to == WildcardAddress && reply.kind == RequestKind::Address);
    // Four bytes are the least a frame can have: address, function and CRC. The kind is already
    // set in the reply even when it goes back unanswered.
    if (!forUs || frame.size() < 4)
        return reply;
    reply.answered = true;
    // This runs ahead of the handlers because they read their fields without checking the length
    // themselves. Other has no layout to check and ends in an exception anyway.
    if (reply.kind != RequestKind::Other && frame.size() < layoutLength(reply.kind)) {
        reply.bytes = exception(frame, IllegalValue);
        return reply;
    }
    switch (reply.kind) {
    case RequestKind::Read: reply.bytes = readRegisters(frame, msSinceStart); break;
    case RequestKind::Serials: reply.bytes = readSerials(frame); break;
    case RequestKind::Write: reply.bytes = writeSerial(frame); break;
    case RequestKind::ReadIn: reply.bytes = readIn(frame); break;
    case RequestKind::Search: reply.bytes = search(frame); break;
    case RequestKind::Address: reply.bytes = readAddress(frame); break;
    case RequestKind::Change: reply.bytes = changeAddress(frame); break;
    case RequestKind::Other:
        // Function 0x06 is itself supported, so an unknown register there is a bad address. An
        // unknown sub-function of 0x22 counts as an illegal function.
        reply.bytes = exception(frame, at(frame, 1) == FnWriteRegister ? IllegalAddress : IllegalFunction);
        break;
    }
    return reply;
}

QByteArray Module::exception(const QByteArray &frame, quint8 code) const
{
    QByteArray out;
    out.append(char(address_));
    // The high bit marks a refusal: a failed 0x03 comes back as 0x83. The whole reply is always
    // five bytes, the length NetLine expects when it sees that bit.
    out.append(char(at(frame, 1) | 0x80));
    out.append(char(code));
    return withCrc(out);
}

// The register address is split: its high byte is the channel, its low byte the first register
// within that channel.
QByteArray Module::readRegisters(const QByteArray &frame, qint64 ms) const
{
    const int channel = at(frame, 2);
    const int start = at(frame, 3);
    const int count = at(frame, 4) << 8 | at(frame, 5);
    // The upper limit also keeps the byte count below in one byte: 125 registers make 250. A bad
    // count is reported before a bad channel.
    if (count < 1 || count > MaxReadCount)
        return exception(frame, IllegalValue);
    // A read may not run on into the next channel: start 250 with count 6 ends exactly at 256 and
    // passes, count 7 is refused.
    if (!validChannel(channel) || start + count > 256)
        return exception(frame, IllegalAddress);
    QByteArray out;
    out.append(char(address_));
    out.append(char(at(frame, 1)));
    out.append(char(2 * count));
    for (int i = 0; i < count; ++i) {
        const quint16 word = temperatures_.word(channel, start + i, ms);
        // Modbus registers go high byte first.
        out.append(char(word >> 8));
        out.append(char(word & 0xFF));
    }
    return withCrc(out);
}

QByteArray Module::readSerials(const QByteArray &frame) const
{
    const int channel = at(frame, 3);
    const int count = at(frame, 5);
    if (!validChannel(channel))
        return exception(frame, IllegalAddress);
    QByteArray out;
    out.append(char(address_));
    out.append(char(FnSerials));
    out.append(char(SubReadSerials));
    // Positions count from 1. The reply carries no length, and a count of 0 gives just the three
    // header bytes and the CRC.
    for (int position = 1; position <= count; ++position)
        out += tables_.at(channel, position);
    return withCrc(out);
}

// The tables file is rewritten before the reply goes out, so a reader of it never lags the line.
void Module::storeRom(int channel, int position, const QByteArray &rom)
{
    tables_.store(channel, position, rom);
    // The callback is optional, and calling an empty std::function would throw.
    if (tablesChanged)
        tablesChanged();
}

QByteArray Module::writeSerial(const QByteArray &frame)
{
    const int channel = at(frame, 3);
    const int position = at(frame, 4);
    if (!validChannel(channel) || position < 1 || position > MaxPosition)
        return exception(frame, IllegalAddress);
    // The request carries seven bytes; the module completes the eighth as their CRC-8.
    const QByteArray rom = completeRom(frame.mid(5, RomSize - 1));
    storeRom(channel, position, rom);
    QByteArray out;
    out.append(char(address_));
    out.append(char(FnSerials));
    // The channel stands here where the replies to the other two 0x22 requests repeat their
    // sub-function.
    out.append(char(channel));
    out.append(char(position));
    out += rom;
    return withCrc(out);
}

QByteArray Module::readIn(const QByteArray &frame)
{
    const int channel = at(frame, 3);
    const int position = at(frame, 4);
    if (!validChannel(channel) || position < 1 || position > MaxPosition)
        return exception(frame, IllegalAddress);
    // An attached code is not used up: each read-in returns it until setAttached() changes it. The
    // generator advances only when none is attached, and a request refused above takes no code
    // from its sequence.
    const QByteArray rom = attached_ ? *attached_ : generator_.next();
    storeRom(channel, position, rom);
    QByteArray out;
    out.append(char(address_));
    out.append(char(FnSerials));
    out.append(char(SubReadIn));
    out += rom;
    return withCrc(out);
}

// Nothing is refused here: channels the module lacks report 0. With 2 channels, a search from 1
// over 4 returns two counts and two zeros. Counts are capped at 255 to fit their byte.
QByteArray Module::search(const QByteArray &frame) const
{
    const int first = at(frame, 3);
    const int count = at(frame, 5);
    QByteArray out;
    out.append(char(address_));
    out.append(char(FnWriteRegister));
    out.append(char(RegSearch));
    // One byte per channel searched: how many sensors it found there.
    for (int channel = first; channel < first + count; ++channel)
        out.append(char(validChannel(channel) ? qMin(tables_.storedCount(channel), 255) : 0));
    return withCrc(out);
}

// The request's content is not needed. The module's own address goes out as sender and as data, so
// a request to the wildcard learns it.
QByteArray Module::readAddress(const QByteArray &) const
{
    QByteArray out;
    out.append(char(address_));
    out.append(char(FnAddress));
    out.append(char(0x02));
    out.append(char(address_));
    out.append(char(0x00));
    return withCrc(out);
}

QByteArray Module::changeAddress(const QByteArray &frame)
{
    // Both bytes are taken so that a large value is refused, not cut down: 0x01 0x05 is 261, not
    // address 5. The range check makes the later cast to quint8 lossless.
    const int to = at(frame, 4) << 8 | at(frame, 5);
    // 0 is the broadcast and 250 the wildcard; the module takes 1 to 249 only.
    if (to < 1 || to >= WildcardAddress)
        return exception(frame, IllegalValue);
    // The echo is the request's six bytes and their CRC, also when a longer frame came.
    const QByteArray echo = withCrc(frame.left(6));
    // The echo still carries the old address in its first byte. From the next frame on, answer()
    // matches only the new one, apart from the wildcard address read.
    address_ = quint8(to);
    if (addressChanged)
        addressChanged();
    return echo;
}

} // namespace sim
