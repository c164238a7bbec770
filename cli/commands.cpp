// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands.h"

#include "command.h"

#include "wire/deviceaccess.h"
#include "wire/portlister.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <unistd.h>

#ifndef QT6400K_VERSION
// Used when the build defines no version. It has to be a string literal, because --version prints
// it with %s.
#define QT6400K_VERSION "0"
#endif

namespace ctl {

QString usageLine()
{
    return QStringLiteral("usage: qt6400ctl [--port DEV|COMn] [--baud 9600|19200] [--address N] [options] "
                          "ports|read|serials|address|scan ...");
}

QString helpText()
{
    // A raw string, printed exactly as laid out here, line breaks and indentation included; a
    // closing parenthesis directly followed by a double quote would end it early. The defaults and
    // limits are typed by hand, so a change to one in the code needs the same change here.
    return QStringLiteral(R"(Usage: qt6400ctl [options] COMMAND [arguments]

Reads and sets up a QT6400 temperature acquisition module over Modbus RTU. Every reply is
checked (address, function, byte count, length, CRC-16); each exchange ends as soon as its
reply is in. Data goes to standard output, messages to standard error.

Commands:
  ports                      the serial devices, their /dev/serial/by-id names, the
                             port numbers (COMn) that ports.set maps to them, whether
                             this user may open them and a USB adapter's latency timer
                             (ms; above 1 it delays every reply)
  read                       temperatures of one channel or of several
      [--channel N | --channels LIST]  channel N (default 1), or e.g. 1-10 or 1,3,5
      [--start S] [--count K]          first sensor (default 1) and how many (default: the
                                       sensors per channel of ModSet.set, else 16)
      [--function 3|4]                 register read function (default 4)
      [--watch MS]                     read again every MS milliseconds until interrupted
  serials read --channel N --count K [--save FILE]
                             the serial numbers at positions 1 to K; --save writes them in
                             the window's text format
  serials write --channel N --position P --rom "28 FF 12 34 56 78 9A BC"
  serials write --channel N --file FILE
                             write one serial number, or every one of an import file (entry
                             p at position p); each is verified by reading it back;
                             --channel and (with --rom) --position are required
  serials readin --channel N --position P
                             let the module take in the sensor attached at position P
  serials search --channel N [--channels K]
                             how many sensors channels N to N+K-1 (at most 255) hold
  address get                the module's address, read at the wildcard address 250
  address set NEW            change the module at --address to NEW (1 to 249), then read
                             it back there
  scan [--addresses LIST] [--bauds LIST]
                             which addresses answer a register read (default 1-249 at
                             9600 and 19200 baud, or at --baud when given)

Options (before or after the command):
  --port DEV|COMn|tcp://HOST:PORT|modbus-tcp://HOST[:PORT]
                       serial device, port n as ports.set maps it (default: comm.set),
                       RTU over TCP through a serial device server, or Modbus TCP through
                       a converting gateway (port 502 by default); connects within 3 s
  --baud 9600|19200    line speed (default: comm.set, else 19200)
  --address N          the module's bus address, 1 to 249 (default: ModSet.set, else 1)
  --timeout MS         wait after the request for a reply, beyond the reply's own line
                       time (default 200; over a network gateways add their own
                       turnaround: 500 is a usual choice)
  --retries N          further attempts after no reply or a bad one (default 2)
  --settings DIR       folder of comm.set, ModSet.set and ports.set (default: the
                       window program's, beside the program or, installed,
                       $XDG_CONFIG_HOME/qt6400k)
  --format table|csv|json
                       output format (default: table on a terminal, else CSV); CSV columns
                       time,address,channel,sensor,raw,value; an absent sensor (0xFFFF)
                       has an empty value in CSV and null in JSON; read also takes
                       --format influx, the InfluxDB line protocol (absent sensors left out)
  -v, --verbose        every frame in hex with its time on standard error
  -h, --help           this text
  --version            the program's version

Exit status:
  0   done
  1   a file could not be read or written (a settings file among them)
  2   no reply after the retries
  3   bad replies: CRC, Modbus exception, wrong length, or a read-back that differs
  4   the port could not be opened (absent, busy, no permission, connection refused,
      unreachable) or was lost
  64  bad usage, or a comm.set or ModSet.set whose values cannot be used

Examples:
  qt6400ctl --port /dev/ttyUSB0 read --channels 1-10 --count 16
  qt6400ctl --port COM1 read --channel 3 --format json
  qt6400ctl --port tcp://10.0.0.5:4001 --timeout 500 read --channels 1-10
  qt6400ctl read --channels 1-10 --watch 1000 --format csv >> readings.csv
  qt6400ctl read --channels 1-10 --watch 10000 --format influx   (Telegraf inputs.execd)
  qt6400ctl serials read --channel 1 --count 16 --save channel1.txt
  qt6400ctl serials write --channel 2 --file channel1.txt
  qt6400ctl --address 1 address set 5
  qt6400ctl --port /dev/ttyUSB0 scan --addresses 1-20
)");
}

// On false the message and the usage line have already been written, so callers just return Usage
// without adding their own.
bool onlyOptions(const Args &args, const QString &command, const QStringList &allowed)
{
    const QStringList extra = args.unexpected(allowed);
    if (extra.isEmpty())
        return true;
    usageError(QStringLiteral("%1 does not take %2").arg(command, extra.join(QStringLiteral(", "))));
    return false;
}

// Standard output is the stream tested, since that is where the data goes: redirecting it to a
// file switches the default to CSV even when messages still reach a terminal. On nullopt the
// problem has already been reported.
std::optional<Format> formatOf(Args &args)
{
    if (!args.has(QStringLiteral("format")))
        return isatty(STDOUT_FILENO) ? Format::Table : Format::Csv;
    const QString name = args.text(QStringLiteral("format"));
    if (name == QLatin1String("table"))
        return Format::Table;
    if (name == QLatin1String("csv"))
        return Format::Csv;
    if (name == QLatin1String("json"))
        return Format::Json;
    usageError(QStringLiteral("--format must be table, csv or json, not \"%1\"").arg(name));
    return std::nullopt;
}

int usageHint()
{
    // Converted to the locale's encoding and written by length, so the text is never treated as a
    // format string.
    const QByteArray usage = usageLine().toLocal8Bit() + "\nTry 'qt6400ctl --help'.\n";
    std::fwrite(usage.constData(), 1, size_t(usage.size()), stderr);
    return Usage;
}

int usageError(const QString &message)
{
    complain(message);
    return usageHint();
}

// Works only because the exit codes are numbered by severity. By the numbers in the help text, no
// reply (2) against a bad reply (3) gives 3, and a lost port (4) beats both; renumbering the codes
// would change which one wins.
int worse(int a, int b)
{
    return qMax(a, b);
}

// A configured count outside 1 to highest is passed over without a message. With highest at 64, a
// MaxSensors of 32 is used, while 0 or 100 gives 16, as does having no module settings.
int defaultCount(const Session &session, int highest)
{
    const auto &modules = session.moduleSettings();
    if (modules && modules->MaxSensors >= 1 && modules->MaxSensors <= highest)
        return modules->MaxSensors;
    return 16;
}

namespace {

// Whether this user may open the device, in the words of the window's access column.
QString accessText(const QString &device)
{
    // There is no default case, so a compiler can warn when a new enumerator is not handled.
    // NoPermission leaves the switch for the final return, which also gives the function a result
    // for any value not listed.
    switch (rtu::deviceAccess(device)) {
    case rtu::DeviceAccess::Usable:
        return QStringLiteral("usable");
    case rtu::DeviceAccess::Missing:
        return QStringLiteral("missing");
    case rtu::DeviceAccess::NotSerial:
        return QStringLiteral("not serial");
    case rtu::DeviceAccess::NoPermission:
        break;
    }
    return QStringLiteral("no permission");
}

} // namespace

// Lists the serial devices without a Session: it takes only the settings folder, which the lister
// needs for the COM numbers, and no port is opened for an exchange.
int runPorts(Args &args, const QString &settingsFolder)
{
    if (!onlyOptions(args, QStringLiteral("ports"), {QStringLiteral("format")}))
        return Usage;
    // Without --settings a folder not made yet only means that no ports.set maps a number.
    if (args.has(QStringLiteral("settings")) && !settingsFolderFound(settingsFolder))
        return usageHint();
    const auto format = formatOf(args);
    if (!format)
        return Usage;
    rtu::PortLister lister;
    lister.setSettingsFolder(settingsFolder);
    QList<Row> rows;
    for (const rtu::PortEntry &entry : lister.list()) {
        // Several COM numbers may map to one device; they share a single cell, separated by
        // blanks, as in "COM1 COM3".
        QStringList coms;
        for (const int n : entry.comNumbers)
            coms.append(QStringLiteral("COM%1").arg(n));
        const auto text = [](const QString &value) {
            return value.isEmpty() ? Cell::null(QStringLiteral("-")) : Cell::string(value);
        };
        // The cells must stay in the order of the column names given to the Printer below, since
        // nothing but position ties them together. A negative latency means there is no value and
        // becomes null; 0 is kept as a number.
        rows.append({Cell::string(entry.path), text(coms.join(QLatin1Char(' '))), text(entry.byIdName),
                     text(entry.description), text(entry.manufacturer), text(entry.vidPid),
                     text(entry.serialNumber), Cell::string(accessText(entry.path)),
                     entry.latencyMs < 0 ? Cell::null(QStringLiteral("-")) : Cell::number(entry.latencyMs)});
    }
    Printer printer(*format, {QStringLiteral("device"), QStringLiteral("com"), QStringLiteral("by_id"),
                              QStringLiteral("description"), QStringLiteral("manufacturer"),
                              QStringLiteral("vid_pid"), QStringLiteral("serial_number"),
                              QStringLiteral("access"), QStringLiteral("latency_ms")});
    printer.print(rows);
    printer.finish();
    return Done;
}

// Takes the arguments from parsing to the exit code. The order of the steps matters: help and
// version come before the command check so that they work alone, and the settings are read only
// for a known command that needs them.
int runCommandLine(const QStringList &arguments, Session &session)
{
    Args args;
    if (!args.parse(arguments))
        return usageError(args.error());
    // Parsing has already succeeded at this point, so --help next to an unknown option still ends
    // in a usage error. Help goes to standard output because here it is the result asked for.
    if (args.has(QStringLiteral("help"))) {
        const QByteArray help = helpText().toLocal8Bit();
        std::fwrite(help.constData(), 1, size_t(help.size()), stdout);
        return Done;
    }
    if (args.has(QStringLiteral("version"))) {
        std::printf("qt6400ctl %s\n", QT6400K_VERSION);
        return Done;
    }
    if (args.words().isEmpty())
        return usageError(QStringLiteral("no command given"));
    const QString command = args.words().first();
    const QStringList known = {QStringLiteral("ports"), QStringLiteral("read"), QStringLiteral("serials"),
                               QStringLiteral("address"), QStringLiteral("scan")};
    // Tested before the session is configured, so a mistyped command is named as such even when
    // the settings files have problems of their own.
    if (!known.contains(command))
        return usageError(QStringLiteral("unknown command \"%1\"").arg(command));
    // Handled ahead of configure(), so the devices can be listed even when the stored line or
    // module settings can't be used.
    if (command == QLatin1String("ports")) {
        if (args.words().size() > 1)
            return usageError(QStringLiteral("ports takes no arguments"));
        const QString folder = args.text(QStringLiteral("settings"), defaultSettingsFolder());
        return runPorts(args, folder);
    }
    // For Usage only the usage line is added here; any other failure code is passed on unchanged,
    // because a reminder of the syntax wouldn't help there.
    if (const int configured = session.configure(args); configured != Done)
        return configured == Usage ? usageHint() : configured;
    if (command == QLatin1String("read"))
        return runRead(args, session);
    if (command == QLatin1String("serials"))
        return runSerials(args, session);
    if (command == QLatin1String("address"))
        return runAddress(args, session);
    // Only "scan" is left, thanks to the check against known. A command added to that list without
    // a branch of its own above would end up running a scan.
    return runScan(args, session);
}

} // namespace ctl
