// SPDX-License-Identifier: GPL-3.0-or-later
// qt6400ctl serials read|write|readin|search: the module's tables of sensor serial numbers.
#include "command.h"

#include "modbus/framecodec.h"
#include "serials/serialfile.h"
#include "serials/serialframes.h"

#include <QFileInfo>

#include <algorithm>
#include <array>

namespace ctl {

namespace {

using Rom = std::array<quint8, 8>;

// One serial number to be written, kept until verifyWrites compares it with what the module holds.
struct Write {
    int position = 0;
    // Starts zeroed, so a code typed with seven bytes leaves the last byte 0; eighthGiven keeps
    // that 0 from being compared or shown as if it had been typed.
    Rom rom{};
    bool eighthGiven = true; // a ROM code typed with seven bytes has no eighth to compare
};

// The order must match the cells of serialRow, since Printer pairs them by index.
const QStringList SerialColumns = {QStringLiteral("channel"), QStringLiteral("position"), QStringLiteral("serial")};

// The serial is a text cell even where it looks like digits, so JSON gets it through the text call
// and the table aligns it left.
Row serialRow(int channel, int position, const QString &serial)
{
    return {Cell::number(channel), Cell::number(position), Cell::string(serial)};
}

// ASCII digits only; QChar::isDigit would also accept the digits of other scripts.
bool isHexDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

// "28 FF 12 34 56 78 9A BC", "28FF123456789ABC", or the first seven bytes alone.
std::optional<Write> romOf(const QString &text)
{
    // simplified turns tabs and repeated spaces into single spaces, so uneven spacing between the
    // bytes does not matter.
    QStringList parts = text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Only an unbroken run of 14 or 16 characters is cut into pairs, giving seven or eight parts.
    // Any other single word stays one part and fails the count below.
    if (parts.size() == 1 && (parts[0].size() == 14 || parts[0].size() == 16)) {
        const QString joined = parts[0];
        parts.clear();
        for (int i = 0; i < joined.size(); i += 2)
            parts.append(joined.mid(i, 2));
    }
    if (parts.size() != 7 && parts.size() != 8)
        return std::nullopt;
    Write write;
    write.eighthGiven = parts.size() == 8;
    for (int i = 0; i < parts.size(); ++i) {
        const QString &part = parts[i];
        // toUInt alone takes a sign or a "0x" too.
        if (part.size() > 2 || !std::all_of(part.cbegin(), part.cend(), isHexDigit))
            return std::nullopt;
        // The check above leaves one or two hexadecimal digits, so the value is at most 255 and
        // the cast loses nothing. A single digit is accepted: "8" is the byte 08.
        write.rom[size_t(i)] = quint8(part.toUInt(nullptr, 16));
    }
    return write;
}

// Entry p of an import file goes to position p.
std::optional<QList<Write>> writesOfFile(const QString &path, int *code)
{
    // On failure the reason is already printed and code says which exit it calls for; on success
    // code is left as the caller set it.
    const auto content = serials::readImportFile(path);
    if (!content) {
        complain(QStringLiteral("cannot read %1").arg(path));
        *code = FileFailed;
        return std::nullopt;
    }
    serials::SerialTables tables;
    const serials::ImportOutcome outcome = serials::importSerials(*content, tables);
    // The loop is bounded by both the count from the file and the capacity of the table, so
    // importedSerial is not asked for an entry beyond either.
    QList<Write> writes;
    for (int entry = 1; outcome.result != serials::ImportOutcome::Result::Refused && entry <= tables.ImportedCount
         && entry <= serials::ImportedCapacity; ++entry) {
        // One entry that does not convert to bytes empties the whole list, so a file is taken
        // entirely or not at all and the module is not left with part of it.
        const auto bytes = serials::serialBytes(tables.importedSerial(entry));
        if (!bytes) {
            writes.clear();
            break;
        }
        writes.append({entry, *bytes, true});
    }
    // Whatever the loop gathered, only a result of Done with at least one entry is passed on.
    if (outcome.result != serials::ImportOutcome::Result::Done || writes.isEmpty()) {
        complain(QStringLiteral("%1 is not a serial-number file (a count, then that many serial numbers "
                                "of eight hexadecimal bytes)").arg(path));
        *code = Usage;
        return std::nullopt;
    }
    return writes;
}

// Shows the first bytes of the code; the count may not exceed the eight that Rom holds.
// verifyWrites uses 7 for a code typed without its eighth byte and 1 to show a single byte.
QString romText(const Rom &rom, int bytes)
{
    QStringList parts;
    for (int i = 0; i < bytes; ++i)
        parts.append(rtu::FormatHex(rom[size_t(i)]));
    return parts.join(QLatin1Char(' '));
}

// Options without which a command would act on a channel or position nobody chose.
bool hasAll(const Args &args, const QString &command, const QStringList &names)
{
    // Checks that the options are there, not their values, which args.number judges later. The
    // message names every needed option, not just the missing one: "serials write needs --channel
    // and --position".
    for (const QString &name : names) {
        if (!args.has(name)) {
            QStringList options;
            for (const QString &needed : names)
                options.append(QStringLiteral("--") + needed);
            usageError(QStringLiteral("%1 needs %2").arg(command, options.join(QStringLiteral(" and "))));
            return false;
        }
    }
    return true;
}

// What all four subcommands take from the command line. The format is optional only while targetOf
// fills it in; a Target that is returned has one, so callers dereference it unchecked.
struct Target {
    int channel = 1;
    std::optional<Format> format;
};

// Shared first step of the subcommands. An empty result means a wrong command line, for which they
// return Usage before the port is opened.
std::optional<Target> targetOf(Args &args, const QString &command, const QStringList &allowed)
{
    // The words are serials and the subcommand itself, so a third is a stray argument.
    if (args.words().size() > 2) {
        usageError(QStringLiteral("%1 takes no arguments, only options").arg(command));
        return std::nullopt;
    }
    if (!onlyOptions(args, command, allowed))
        return std::nullopt;
    Target target;
    // The default of 1 is for reading and searching; the commands that need the channel spelled
    // out check that with hasAll.
    const auto channel = args.number(QStringLiteral("channel"), 1, 255, 1);
    if (!channel) {
        usageError(args.error());
        return std::nullopt;
    }
    target.channel = *channel;
    target.format = formatOf(args);
    if (!target.format)
        return std::nullopt;
    return target;
}

// Reads positions 1 to count in one exchange, prints them, and with --save also writes them to a
// file.
int serialsRead(Args &args, Session &session)
{
    const auto target = targetOf(args, QStringLiteral("serials read"),
                                 {QStringLiteral("channel"), QStringLiteral("count"), QStringLiteral("save"),
                                  QStringLiteral("format")});
    if (!target)
        return Usage;
    const bool saving = args.has(QStringLiteral("save"));
    // The saved format holds what the window's table of 64 positions holds.
    const int highest = saving ? serials::SensorLineCount : 255;
    // The limit depends on --save, so that has to be settled first. Without it 255 is the most
    // that the one-byte count in the request can carry.
    const auto count = args.number(QStringLiteral("count"), 1, highest, defaultCount(session, highest));
    if (!count)
        return usageError(args.error());
    // Opened only once the options have passed, so a mistyped command does not touch the port.
    if (const int opened = session.open(); opened != Done)
        return opened;
    const rtu::ExchangeRecord outcome = session.exchange(
        rtu::RequestKind::SerialRead,
        serials::readSerialsRequest(quint8(session.address()), quint8(target->channel), quint8(*count)));
    if (session.interrupted())
        return Interrupted;
    if (!outcome.ok()) {
        session.reportFailure(QStringLiteral("serial numbers of channel %1").arg(target->channel), outcome);
        return Session::exitCodeOf(outcome);
    }
    serials::SerialTables tables;
    QList<Row> rows;
    for (int position = 1; position <= *count; ++position) {
        // The serials follow three leading bytes, eight bytes each: position 1 starts at byte 3,
        // position 2 at 11.
        const QString serial = serials::serialText(outcome.reply, 3 + 8 * (position - 1));
        rows.append(serialRow(target->channel, position, serial));
        // SensorLines is indexed by position, from 1. The bound matters when not saving, where
        // count may go beyond the table; such positions are printed only.
        if (position <= serials::SensorLineCount)
            tables.SensorLines[size_t(position)] = serial;
    }
    Printer printer(*target->format, SerialColumns);
    printer.print(rows);
    printer.finish();
    // The rows are out before the file is tried, so a failed save still leaves them on standard
    // output and shows only in the message and the exit code.
    if (!saving)
        return Done;
    const QString path = args.text(QStringLiteral("save"));
    QString error;
    if (!serials::writeSavedFile(path, serials::savedFileContent(tables, qint16(*count)), &error)) {
        complain(QStringLiteral("cannot write %1: %2").arg(path, error));
        return FileFailed;
    }
    return Done;
}

// Every write is answered, then all of them are read back at once: the module must hold the
// seven bytes the request carried; the eighth it makes itself, so a different one is a warning.
int verifyWrites(Session &session, int channel, const QList<Write> &written, const std::optional<Format> &format)
{
    // The read request has a count but no start, so it must reach from position 1 to the highest
    // one written. A single write at position 5 reads five serials and compares the fifth.
    int highest = 0;
    for (const Write &write : written)
        highest = qMax(highest, write.position);
    const rtu::ExchangeRecord outcome = session.exchange(
        rtu::RequestKind::SerialRead,
        serials::readSerialsRequest(quint8(session.address()), quint8(channel), quint8(highest)));
    if (session.interrupted())
        return Interrupted;
    if (!outcome.ok()) {
        session.reportFailure(QStringLiteral("read-back of channel %1").arg(channel), outcome);
        return Session::exitCodeOf(outcome);
    }
    int code = Done;
    QList<Row> rows;
    for (const Write &write : written) {
        // Position 5 starts at 3 + 8 * 4 = 35.
        const int offset = 3 + 8 * (write.position - 1);
        // mid gives fewer than eight bytes if the reply ends early. The loop below shows the
        // lacking ones as 0, but the comparison uses held itself, so a short serial does not match
        // even where zeros were written.
        const QByteArray held = outcome.reply.mid(offset, 8);
        Rom heldRom{};
        for (int i = 0; i < 8; ++i)
            heldRom[size_t(i)] = i < held.size() ? quint8(held[i]) : 0;
        const QString heldText = romText(heldRom, 8);
        rows.append(serialRow(channel, write.position, heldText));
        if (held.left(7) != QByteArray(reinterpret_cast<const char *>(write.rom.data()), 7)) {
            complain(QStringLiteral("position %1: the module holds %2, not %3")
                         .arg(write.position).arg(heldText, romText(write.rom, write.eighthGiven ? 8 : 7)));
            // The loop goes on, so every position that differs is reported and all of them are
            // printed.
            code = BadReply;
        } else if (write.eighthGiven && heldRom[7] != write.rom[7]) {
            // Leaves code alone: a differing eighth byte does not make the command fail.
            complain(QStringLiteral("warning: position %1: the module keeps %2 as the eighth byte, not %3")
                         .arg(write.position)
                         .arg(romText({heldRom[7]}, 1), romText({write.rom[7]}, 1)));
        }
    }
    // The rows show what the module returned, not what was asked for.
    Printer printer(*format, SerialColumns);
    printer.print(rows);
    printer.finish();
    return code;
}

// Checks all of its input first, then writes the serials one by one, and finally has verifyWrites
// read back those the module answered.
int serialsWrite(Args &args, Session &session)
{
    const auto target = targetOf(args, QStringLiteral("serials write"),
                                 {QStringLiteral("channel"), QStringLiteral("position"), QStringLiteral("rom"),
                                  QStringLiteral("file"), QStringLiteral("format")});
    if (!target)
        return Usage;
    const bool fromFile = args.has(QStringLiteral("file"));
    // Equal means both options or neither, and both cases are wrong.
    if (fromFile == args.has(QStringLiteral("rom")))
        return usageError(QStringLiteral("serials write needs --rom or --file, one of them"));
    if (fromFile && args.has(QStringLiteral("position")))
        return usageError(QStringLiteral("--file writes entry p at position p: it takes no --position"));
    // The channel must be given although targetOf would default to 1, as a write changes what the
    // module holds.
    const QStringList needed = fromFile ? QStringList{QStringLiteral("channel")}
                                        : QStringList{QStringLiteral("channel"), QStringLiteral("position")};
    if (!hasAll(args, QStringLiteral("serials write"), needed))
        return Usage;
    QList<Write> writes;
    if (fromFile) {
        int code = Done;
        const auto fileWrites = writesOfFile(args.text(QStringLiteral("file")), &code);
        // writesOfFile has already said what is wrong, so a usage fault adds only the hint, and an
        // unreadable file returns its own code.
        if (!fileWrites)
            return code == Usage ? usageHint() : code;
        writes = *fileWrites;
    } else {
        // hasAll has made sure that the option is there, so the default of 1 does not come into
        // play.
        const auto position = args.number(QStringLiteral("position"), 1, 255, 1);
        auto write = romOf(args.text(QStringLiteral("rom")));
        if (!position)
            return usageError(args.error());
        if (!write)
            return usageError(QStringLiteral("--rom must be seven or eight hexadecimal bytes such as "
                                             "\"28 FF 12 34 56 78 9A BC\", not \"%1\"").arg(args.text(QStringLiteral("rom"))));
        write->position = *position;
        writes.append(*write);
    }
    if (const int opened = session.open(); opened != Done)
        return opened;
    int code = Done;
    // Only answered writes are collected; one that failed is already reported and would be
    // reported again by the read-back.
    QList<Write> written;
    for (const Write &write : writes) {
        const rtu::ExchangeRecord outcome = session.exchange(
            rtu::RequestKind::SerialWrite,
            serials::writeSerialRequest(quint8(session.address()), quint8(target->channel), quint8(write.position),
                                        write.rom));
        // Stops without a read-back, so writes already answered stay unchecked.
        if (session.interrupted())
            return Interrupted;
        if (!outcome.ok()) {
            session.reportFailure(QStringLiteral("write at position %1").arg(write.position), outcome);
            // Keeps the worst outcome so far, so a later success does not hide an earlier failure.
            code = worse(code, Session::exitCodeOf(outcome));
            // With the port gone, the line never quiet or no reply at all, the remaining writes
            // and the read-back would meet the same trouble. Other failures concern one position,
            // and the loop moves on.
            if (outcome.portLost || outcome.lineNeverQuiet || outcome.verdict == rtu::ReplyVerdict::Missing)
                return code;
            continue;
        }
        written.append(write);
    }
    // Nothing was accepted, so there is nothing to compare, and verifyWrites would ask for zero
    // positions.
    if (written.isEmpty())
        return code;
    // A clean read-back does not cancel a failed write: the worse of the two codes is returned.
    return worse(code, verifyWrites(session, target->channel, written, target->format));
}

// Has the module read in a serial number at one position and prints the one its reply carries; no
// second request is needed.
int serialsReadIn(Args &args, Session &session)
{
    const auto target = targetOf(args, QStringLiteral("serials readin"),
                                 {QStringLiteral("channel"), QStringLiteral("position"), QStringLiteral("format")});
    // hasAll runs only when targetOf succeeded, so a wrong command line gets one complaint, not
    // two.
    if (!target || !hasAll(args, QStringLiteral("serials readin"), {QStringLiteral("channel"), QStringLiteral("position")}))
        return Usage;
    const auto position = args.number(QStringLiteral("position"), 1, 255, 1);
    if (!position)
        return usageError(args.error());
    if (const int opened = session.open(); opened != Done)
        return opened;
    const rtu::ExchangeRecord outcome = session.exchange(
        rtu::RequestKind::ReadIn,
        serials::readInRequest(quint8(session.address()), quint8(target->channel), quint8(*position)));
    if (session.interrupted())
        return Interrupted;
    if (!outcome.ok()) {
        session.reportFailure(QStringLiteral("read-in at position %1").arg(*position), outcome);
        return Session::exitCodeOf(outcome);
    }
    Printer printer(*target->format, SerialColumns);
    // The reply holds a single serial, right after the three leading bytes, whatever the position
    // asked for.
    printer.print({serialRow(target->channel, *position, serials::serialText(outcome.reply, 3))});
    printer.finish();
    return Done;
}

// Here --channel is the first channel and --channels a count of them, unlike in the read command,
// where --channels is a list.
int serialsSearch(Args &args, Session &session)
{
    const auto target = targetOf(args, QStringLiteral("serials search"),
                                 {QStringLiteral("channel"), QStringLiteral("channels"), QStringLiteral("format")});
    if (!target)
        return Usage;
    const auto channels = args.number(QStringLiteral("channels"), 1, 255, 1);
    if (!channels)
        return usageError(args.error());
    // Keeps the last channel within one byte: 246 with 10 channels ends at 255 and passes, 247
    // with 10 would reach 256 and is refused.
    if (target->channel + *channels - 1 > 255)
        return usageError(QStringLiteral("--channel %1 --channels %2 would reach channel %3; the last is 255")
                              .arg(target->channel).arg(*channels).arg(target->channel + *channels - 1));
    if (const int opened = session.open(); opened != Done)
        return opened;
    const rtu::ExchangeRecord outcome = session.exchange(
        rtu::RequestKind::Search,
        serials::searchRequest(quint8(session.address()), quint8(target->channel), quint8(*channels)));
    if (session.interrupted())
        return Interrupted;
    if (!outcome.ok()) {
        session.reportFailure(QStringLiteral("search of channel %1").arg(target->channel), outcome);
        return Session::exitCodeOf(outcome);
    }
    QList<Row> rows;
    // The reply has one byte for each channel, from byte 3 on, in channel order. The cast is
    // needed because char may be signed, and 200 would then print as -56.
    for (int k = 0; k < *channels; ++k)
        rows.append({Cell::number(target->channel + k), Cell::number(quint8(outcome.reply[3 + k]))});
    Printer printer(*target->format, {QStringLiteral("channel"), QStringLiteral("sensors")});
    printer.print(rows);
    printer.finish();
    return Done;
}

} // namespace

// Picks the subcommand by the second word. value gives an empty string when there is none, which
// chooses the message that lists the subcommands over the one that quotes an unknown name.
int runSerials(Args &args, Session &session)
{
    const QString sub = args.words().value(1);
    if (sub == QLatin1String("read"))
        return serialsRead(args, session);
    if (sub == QLatin1String("write"))
        return serialsWrite(args, session);
    if (sub == QLatin1String("readin"))
        return serialsReadIn(args, session);
    if (sub == QLatin1String("search"))
        return serialsSearch(args, session);
    return usageError(sub.isEmpty() ? QStringLiteral("serials needs read, write, readin or search")
                                    : QStringLiteral("unknown serials command \"%1\"").arg(sub));
}

} // namespace ctl
