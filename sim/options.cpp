// SPDX-License-Identifier: GPL-3.0-or-later
#include "options.h"

#include "onewire.h"

#include <QCommandLineParser>
#include <QRegularExpression>

namespace sim {

namespace {

// Turns the command line into an Options value, an error message or the help text. parseOptions
// registers the options of a Spec, lets Qt split the arguments, settles which line to serve, then
// passes the parser to readModel, which starts with readBus, and to readFaults. The helpers write
// *error and return false at a bad value, and the chained conditions stop there, so the message is
// that of the first failure. Numeric defaults are strings in Spec and pass through the same range
// checks as typed values.
const char *const Description =
    "A simulated QT6400 temperature acquisition module answering Modbus RTU on a serial line.\n"
    "With no --device it opens a new pseudo-terminal and prints the device's path as the\n"
    "first line of standard output once it answers. SIGINT, SIGTERM and SIGHUP end it with\n"
    "status 0 (and remove the --link).\n\n"
    "Registers: 256 x channel + p is the sensor at position p (1..100), 256 x channel + 0 the\n"
    "board temperature, in hundredths of a degree (negative as 65536 + value, 0xFFFF: no\n"
    "sensor). Functions 3 and 4 read them.\n\n"
    "Faults shape the replies of the kinds --fault-kind names (default all): read, serials,\n"
    "write, readin, search, address, change, other (exception replies of unknown requests).\n"
    "The request itself is still carried out.\n\n"
    "Tables file: one line per stored position, channel,position,\"28 FF 12 34 56 78 9A BC\"\n"
    "ended by CR LF. A write stores the seven bytes sent plus their one-wire CRC-8 and answers\n"
    "14 bytes: address, 0x22, channel, position, the eight stored bytes, CRC-16. The reply\n"
    "layouts of every request are in sim/README.md.\n\n"
    "A bus of several modules: --address 1,5,17 plays three, each with its own tables and\n"
    "bus address, kept in FILE.<address> beside the --serials and --state files (named by the\n"
    "address given here, also after the module moved to another). A request is answered by\n"
    "every module at its address, one reply after the other in the order of --address: so\n"
    "the address read at the wildcard 250 gets one reply from each module, where a real bus\n"
    "would collide.\n\n"
    "Line: with --pace each byte of a reply goes out one character (10 bits) after the one\n"
    "before, after a turnaround of --turnaround ms; without it a reply is written at once.\n"
    "On its own pseudo-terminal the simulator ignores requests while the tool has the line\n"
    "at another speed than --baud (unless --no-check-baud), as a module does.\n\n"
    "Example: qt6400-sim --address 1,5,17 --pace --serials bus.csv\n"
    "  (tables in bus.csv.1, bus.csv.5 and bus.csv.17; a changed address of the module\n"
    "  given as 5 is kept in bus.csv.state.5)\n\n"
    "Network: --listen HOST:PORT serves RTU over TCP (the bytes as on the line, as a serial\n"
    "device server), --modbus-tcp HOST:PORT serves Modbus TCP (as a converting gateway); the\n"
    "first line of standard output is then tcp://HOST:PORT or modbus-tcp://HOST:PORT. One\n"
    "client at a time: a second is closed at once, without a byte, while the first stays.\n\n"
    "Exit status: 0 on a signal, 1 when --device is lost, 2 on a bad option or file.";

// Holds the option objects as members, so the readers ask the parser with the very object that was
// registered instead of repeating names. An option with a value name takes an argument; one
// without is a plain switch. A fourth string is the default that parser.value() returns when the
// option is absent.
struct Spec {
    QCommandLineOption device{"device", "Open this existing serial device instead of a pseudo-terminal.", "path"};
    QCommandLineOption listen{"listen", "Serve RTU over TCP on HOST:PORT, as a serial device server with the module behind it (port 0: a free one); prints tcp://HOST:PORT.", "host:port"};
    QCommandLineOption modbusTcp{"modbus-tcp", "Serve Modbus TCP on HOST:PORT, as a converting gateway with the module behind it; prints modbus-tcp://HOST:PORT.", "host:port"};
    QCommandLineOption link{"link", "Make path a symbolic link to the device (a symbolic link already there is replaced, any other file is not); removed on exit.", "path"};
    QCommandLineOption address{"address", "Bus address 1..249 when no state file holds one (default 1); several, comma-separated, play one module each.", "n[,n...]", "1"};
    QCommandLineOption baud{"baud", "9600 or 19200 (8N1; default 19200).", "rate", "19200"};
    QCommandLineOption pace{"pace", "Send replies at the baud rate, 10 bits a character, after the turnaround."};
    QCommandLineOption noPace{"no-pace", "Send every reply at once (the default; wins over --pace)."};
    QCommandLineOption turnaround{"turnaround", "With --pace: ms between a request and its reply (default 5).", "ms", "5"};
    QCommandLineOption checkBaud{"check-baud", "On its own pseudo-terminal, ignore requests while the line is set to another speed than --baud (the default)."};
    QCommandLineOption noCheckBaud{"no-check-baud", "Answer at any line speed (wins over --check-baud)."};
    QCommandLineOption channels{"channels", "Channels 1..255 (default 10).", "n", "10"};
    QCommandLineOption seed{"seed", "Seed of the generated ROM codes and temperatures (default 1).", "n", "1"};
    QCommandLineOption fill{"fill", "Positions 0..100 filled per channel in generated tables (default 16).", "n", "16"};
    QCommandLineOption serials{"serials", "Tables file: loaded at start if it exists, else generated and written; rewritten after every change.", "file"};
    QCommandLineOption state{"state", "File keeping the bus address across restarts (default: the --serials file + \".state\").", "file"};
    QCommandLineOption attach{"attach", "ROM code of the sensor a manual read-in takes in, e.g. \"28 FF 12 34 56 78 9A BC\" (default: a new one each time).", "rom"};
    QCommandLineOption drift{"drift", "Amplitude in hundredths of the slow swing of readings (default 50; 0: steady).", "h", "50"};
    QCommandLineOption reading{"reading", "Pin a reading: CH:POS=DEGREES (e.g. 2:3=-2.00) or CH:POS=absent (0xFFFF). Repeatable. Default 1:4=absent.", "pin"};
    QCommandLineOption delay{"delay", "Fault: wait ms before a reply.", "ms", "0"};
    QCommandLineOption split{"split", "Fault: send a reply in n pieces.", "n", "1"};
    QCommandLineOption gap{"gap", "Fault: ms between the pieces of --split (default 20).", "ms", "20"};
    QCommandLineOption truncate{"truncate", "Fault: drop the last n bytes of a reply.", "n", "0"};
    QCommandLineOption badCrc{"bad-crc", "Fault: invert the CRC's low byte of a reply."};
    QCommandLineOption silent{"silent", "Fault: send no reply."};
    QCommandLineOption faultKind{"fault-kind", "Limit the faults to these kinds, comma-separated, or all.", "kinds", "all"};
    // Has no default string, unlike the other numeric faults: readFaults reads it only when it was
    // given.
    QCommandLineOption faultTimes{"fault-times", "Apply the faults to the first n matching replies only.", "n"};
    QCommandLineOption verbose{"verbose", "Log every request and reply on standard error."};

    // Only what is in this list gets registered. A new member must be added here too, or the
    // parser rejects it as unknown on the command line.
    QList<QCommandLineOption> all() const
    {
        return {device, listen, modbusTcp, link, address, baud, pace, noPace, turnaround, checkBaud, noCheckBaud,
                channels, seed, fill, serials, state, attach, drift, reading, delay, split, gap,
                truncate, badCrc, silent, faultKind, faultTimes, verbose};
    }
};

// Reads one whole number, both bounds included. toInt fails on empty text, fractions and overflow,
// so "2.5" and "3000000000" end in the same message as a value out of range. *out keeps its old
// value on failure. When an option is repeated, Qt returns the last value.
bool number(const QCommandLineParser &parser, const QCommandLineOption &option, int low,
            int high, int *out, QString *error)
{
    bool ok = false;
    const int value = parser.value(option).toInt(&ok);
    if (!ok || value < low || value > high) {
        *error = QStringLiteral("--%1 wants a whole number from %2 to %3, not \"%4\"")
                     .arg(option.names().first())
                     .arg(low)
                     .arg(high)
                     .arg(parser.value(option));
        return false;
    }
    *out = value;
    return true;
}

// Reads one pin, or nothing when the form or range is wrong. "2:3=-2.00" becomes channel 2,
// position 3, -200 hundredths; "1:4=absent" sets the absent flag and leaves the hundredths at 0.
std::optional<PinnedReading> pinned(const QString &text)
{
    // Static, so the pattern is built once. The anchors refuse trailing text, and the digit limits
    // keep the numbers small enough that none of the conversions below can overflow. A third
    // decimal is refused rather than rounded.
    static const QRegularExpression form(
        QStringLiteral("^(\\d{1,3}):(\\d{1,3})=(absent|-?\\d{1,3}(\\.\\d{1,2})?)$"));
    const auto match = form.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    PinnedReading pin;
    pin.channel = match.captured(1).toInt();
    pin.position = match.captured(2).toInt();
    pin.absent = match.captured(3) == QLatin1String("absent");
    // Rounds because decimal fractions are inexact in a double: 0.29 * 100 comes out just below 29
    // and a plain cast would give 28.
    pin.hundredths = pin.absent ? 0 : int(qRound(match.captured(3).toDouble() * 100));
    // The limits keep both signs apart in a 16-bit register: a negative reading is sent as 65536 +
    // value, so -25535 becomes 40001, one above the highest positive reading of 40000. Position 0
    // is allowed, being the board temperature's place.
    if (pin.channel > 255 || pin.position > 255 || pin.hundredths < -25535 || pin.hundredths > 40000)
        return std::nullopt;
    return pin;
}

// Collects the named kinds in a set, where "all" is stored as the empty set.
bool faultKinds(const QString &text, QSet<RequestKind> *kinds, QString *error)
{
    kinds->clear();
    for (const QString &name : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (name.trimmed() == QLatin1String("all")) {
            // Names read before "all" are dropped and those after it are not looked at, so
            // "read,all" means the same as "all".
            kinds->clear();
            return true;
        }
        const auto kind = kindFromName(name.trimmed());
        if (!kind) {
            *error = QStringLiteral("--fault-kind: unknown kind \"%1\"").arg(name);
            return false;
        }
        kinds->insert(*kind);
    }
    return true;
}

// Fills the fault settings field by field; after a failure the fields read earlier keep their new
// values, so the caller must discard the whole result, as parseOptions does.
bool readFaults(const QCommandLineParser &parser, const Spec &spec, Faults *faults, QString *error)
{
    faults->badCrc = parser.isSet(spec.badCrc);
    faults->silent = parser.isSet(spec.silent);
    if (!number(parser, spec.delay, 0, 60000, &faults->delayMs, error)
        || !number(parser, spec.split, 1, 4096, &faults->split, error)
        || !number(parser, spec.gap, 0, 60000, &faults->gapMs, error)
        || !number(parser, spec.truncate, 0, 4096, &faults->truncate, error)
        || !faultKinds(parser.value(spec.faultKind), &faults->kinds, error))
        return false;
    // Without the option this is a success that leaves the count as Faults initialises it. A given
    // 0 differs from that: the simulator then finds the limit reached before the first reply.
    return !parser.isSet(spec.faultTimes)
        || number(parser, spec.faultTimes, 0, 1000000, &faults->times, error);
}

// "1,5,17": each a module's address, each once.
bool addressList(const QString &text, QList<int> *addresses, QString *error)
{
    addresses->clear();
    // Empty fields are kept on purpose of the check below: in "1,,5" or "1," the empty field fails
    // toInt and the whole list is refused.
    for (const QString &field : text.split(QLatin1Char(','))) {
        bool ok = false;
        const int address = field.trimmed().toInt(&ok);
        // The upper limit of 249 keeps the wildcard 250 from being a module's own address. The
        // duplicate test matters because the address also names each module's files, and two
        // modules must not share one.
        if (!ok || address < 1 || address > 249 || addresses->contains(address)) {
            *error = QStringLiteral("--address wants bus addresses from 1 to 249, comma-separated "
                                    "and each once, not \"%1\"").arg(text);
            return false;
        }
        // Appending keeps the order typed, which is the order in which the modules are created and
        // later answer.
        addresses->append(address);
    }
    return true;
}

// Reads the settings of the line. The negative switches win wherever they stand among the
// arguments, since only their presence is tested.
bool readBus(const QCommandLineParser &parser, const Spec &spec, Options *options, QString *error)
{
    options->pace = parser.isSet(spec.pace) && !parser.isSet(spec.noPace);
    // --check-baud itself is not consulted: checking is the default, and only --no-check-baud
    // turns it off.
    options->checkBaud = !parser.isSet(spec.noCheckBaud);
    return addressList(parser.value(spec.address), &options->addresses, error)
        && number(parser, spec.baud, 1, 4000000, &options->baud, error)
        && number(parser, spec.turnaround, 0, 60000, &options->turnaroundMs, error);
}

// Reads the settings of the modules after those of the line. The readings are appended, so
// *options must come in with an empty list, as parseOptions provides it.
bool readModel(const QCommandLineParser &parser, const Spec &spec, Options *options, QString *error)
{
    // number() writes an int, so the seed is read into one and widened afterwards; that is why its
    // range ends at 2147483647.
    int seed = 0;
    if (!readBus(parser, spec, options, error)
        || !number(parser, spec.channels, 1, 255, &options->channels, error)
        || !number(parser, spec.seed, 0, 2147483647, &seed, error)
        || !number(parser, spec.fill, 0, 100, &options->fill, error)
        || !number(parser, spec.drift, 0, 10000, &options->driftHundredths, error))
        return false;
    // A seed from here uses only the low 31 bits of the 64. makeModules relies on the upper half
    // being free when it mixes a module's address in there, so different addresses give different
    // seeds.
    options->seed = quint64(seed);
    // number() accepted a wide range only to reject what is not a number; the two rates are
    // enforced here.
    if (options->baud != 9600 && options->baud != 19200) {
        *error = QStringLiteral("--baud is 9600 or 19200");
        return false;
    }
    // When the option is absent the optional stays empty, which stands for a new code at each
    // read-in; text that does not parse must therefore be an error and not fall through as empty.
    if (parser.isSet(spec.attach)) {
        options->attach = parseRom(parser.value(spec.attach));
        if (!options->attach) {
            *error = QStringLiteral("--attach wants eight hex bytes, e.g. \"28 FF 12 34 56 78 9A BC\"");
            return false;
        }
    }
    // The default pin applies only when no --reading is given. A single "--reading 2:3=-2.00"
    // replaces it, and position 4 of channel 1 is then no longer pinned absent.
    const QStringList pins = parser.isSet(spec.reading) ? parser.values(spec.reading)
                                                        : QStringList{QStringLiteral("1:4=absent")};
    for (const QString &text : pins) {
        const auto pin = pinned(text);
        if (!pin) {
            *error = QStringLiteral("--reading wants CH:POS=DEGREES or CH:POS=absent, not \"%1\"").arg(text);
            return false;
        }
        options->readings.append(*pin);
    }
    return true;
}

} // namespace

// "bus.csv" with address 5 becomes "bus.csv.5" on a bus of several. An empty name stays empty,
// because empty means that no file is kept and a bare ".5" would create one.
QString moduleFile(const QString &file, int address, bool several)
{
    return several && !file.isEmpty() ? file + QLatin1Char('.') + QString::number(address) : file;
}

// An empty result covers both an error and --help; the caller tells them apart by which of the two
// strings was filled. Only a complete set of valid options is returned.
std::optional<Options> parseOptions(const QStringList &arguments, QString *error, QString *help)
{
    Spec spec;
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromLatin1(Description));
    const QCommandLineOption helpOption = parser.addHelpOption();
    parser.addOptions(spec.all());
    // parse() reports back, where process() would print and end the program itself. An unknown
    // option fails here, even beside --help.
    if (!parser.parse(arguments)) {
        *error = parser.errorText();
        return std::nullopt;
    }
    // Tested before the values are checked, so --help still works next to a value out of range.
    if (parser.isSet(helpOption)) {
        *help = parser.helpText();
        return std::nullopt;
    }
    if (!parser.positionalArguments().isEmpty()) {
        *error = QStringLiteral("unexpected argument \"%1\"").arg(parser.positionalArguments().first());
        return std::nullopt;
    }
    Options options;
    options.device = parser.value(spec.device);
    options.link = parser.value(spec.link);
    options.listen = parser.value(spec.listen);
    options.modbusTcp = parser.value(spec.modbusTcp);
    // Counts the lines chosen: none means a new pseudo-terminal, one is used, two or more are
    // refused. An empty value counts as not chosen.
    if (int(!options.device.isEmpty()) + int(!options.listen.isEmpty()) + int(!options.modbusTcp.isEmpty()) > 1) {
        *error = QStringLiteral("--device, --listen and --modbus-tcp exclude one another");
        return std::nullopt;
    }
    if (!options.link.isEmpty() && (!options.listen.isEmpty() || !options.modbusTcp.isEmpty())) {
        *error = QStringLiteral("--link makes a link to a device, not to a network address");
        return std::nullopt;
    }
    options.serials = parser.value(spec.serials);
    options.state = parser.value(spec.state);
    // An explicit --state wins. The name is derived before any address is added, so "bus.csv"
    // gives "bus.csv.state" and module 5 later gets "bus.csv.state.5". With neither option the
    // name stays empty and no address is kept.
    if (options.state.isEmpty() && !options.serials.isEmpty())
        options.state = options.serials + QStringLiteral(".state");
    options.verbose = parser.isSet(spec.verbose);
    // The model comes first, so its errors are reported ahead of those in the fault options.
    if (!readModel(parser, spec, &options, error) || !readFaults(parser, spec, &options.faults, error))
        return std::nullopt;
    return options;
}

} // namespace sim
