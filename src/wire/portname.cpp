// SPDX-License-Identifier: GPL-3.0-or-later
#include "wire/portname.h"

#include "wire/netaddress.h"
#include "wire/port.h"
#include "wire/portmap.h"

#include <QDir>

namespace rtu {

// Turns a port name into something a Port can open, and link failures into English text.
// openPortByName first turns away names that portNameProblem faults, then looks COMn up through
// ports.set and hands any other name to the port as it stands. comPortNumber decides which of the
// two a name is, so the check, the open and the description agree on it. Nothing is cached:
// ports.set is read afresh for each COMn lookup.
std::optional<int> comPortNumber(const QString &name)
{
    if (!name.startsWith(QLatin1String("COM"), Qt::CaseInsensitive))
        return std::nullopt;
    const QString digits = name.mid(3);
    if (digits.isEmpty() || digits.size() > 2)
        return std::nullopt;
    // toInt alone would also take a sign, as in "COM+3"; with two digits at most it cannot
    // overflow. "COM03" gives 3.
    for (QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    const int n = digits.toInt();
    if (n < 1 || n > MaxPortNumber)
        return std::nullopt;
    return n;
}

QString portNameProblem(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("no port named: give a device, COMn, tcp://HOST:PORT or modbus-tcp://HOST[:PORT]");
    if (isNetAddress(name)) {
        QString why;
        return parseNetAddress(name, &why) ? QString() : QStringLiteral("%1: %2").arg(name, why);
    }
    // A name that starts with COM must carry a valid number, so "COM0" or "COMX" stops here
    // instead of being tried as a device path. Other names pass unchecked, even a relative path.
    if (name.startsWith(QLatin1String("COM"), Qt::CaseInsensitive) && !comPortNumber(name))
        return QStringLiteral("%1: port numbers run from COM1 to COM%2").arg(name).arg(MaxPortNumber);
    return {};
}

QString linkFailureText(LinkFailure failure)
{
    switch (failure) {
    case LinkFailure::Absent:
        return QStringLiteral("no such device");
    case LinkFailure::NotSerial:
        return QStringLiteral("not a serial device");
    case LinkFailure::NoPermission:
        return QStringLiteral("permission denied; serial devices belong to the group dialout:\n"
                              "  sudo usermod -aG dialout \"$USER\"   (then log out and in again)");
    case LinkFailure::Busy:
        return QStringLiteral("in use by another program");
    case LinkFailure::Unsupported:
        return QStringLiteral("it does not take the line settings");
    case LinkFailure::Refused:
        return QStringLiteral("connection refused");
    case LinkFailure::Unreachable:
        return QStringLiteral("network or host unreachable");
    case LinkFailure::NotResolved:
        return QStringLiteral("host name not found");
    case LinkFailure::TimedOut:
        return QStringLiteral("no connection within 3 s");
    // Named one by one instead of under a default, so a compiler can warn when a new failure has
    // no case here.
    case LinkFailure::None:
    case LinkFailure::ClosedByPeer:
    case LinkFailure::Reset:
    case LinkFailure::Silent:
    case LinkFailure::Other:
        break;
    }
    return QStringLiteral("it cannot be opened");
}

namespace {

QString portsFileIn(const QString &settingsFolder)
{
    return QDir(settingsFolder).filePath(QStringLiteral("ports.set"));
}

} // namespace

QString portDescription(const QString &name, const QString &settingsFolder)
{
    const auto n = comPortNumber(name);
    return n ? QStringLiteral("COM%1 (%2)").arg(*n).arg(deviceOfPort(*n, portsFileIn(settingsFolder))) : name;
}

bool openPortByName(Port &port, const QString &name, const QString &settingsFolder, const LineSettings &line,
                    QString *why)
{
    const QString problem = portNameProblem(name);
    if (!problem.isEmpty()) {
        if (why)
            *why = problem;
        return false;
    }
    const auto n = comPortNumber(name);
    if (port.open(n ? deviceOfPort(*n, portsFileIn(settingsFolder)) : name, line))
        return true;
    // For COMn the description reads ports.set again, so an edit made since the open can show
    // another device.
    if (why)
        *why = QStringLiteral("cannot open %1: %2").arg(portDescription(name, settingsFolder), linkFailureText(port.failure()));
    return false;
}

// Refused means something else here than in linkFailureText: the link was already open when the
// peer sent words and closed it. A failure without a text of its own gives an empty string.
QString linkLossText(LinkFailure failure)
{
    switch (failure) {
    case LinkFailure::ClosedByPeer:
        return QStringLiteral("closed by the peer");
    case LinkFailure::Refused:
        return QStringLiteral("refused by the peer, which answered with words and closed "
                              "(a device server does so while another client holds its port)");
    case LinkFailure::Reset:
        return QStringLiteral("reset by the peer");
    case LinkFailure::Silent:
        return QStringLiteral("the peer stopped answering (cable pulled, or the gateway off?)");
    default:
        break;
    }
    return {};
}

} // namespace rtu
