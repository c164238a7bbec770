// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/portname.h"

#include "link/numbertext.h"

namespace rtu {

bool looksLikeComPort(const QString &name)
{
    // Tests the first three letters only, so a name such as "COMX" passes as well.
    return name.startsWith(QLatin1String("COM"), Qt::CaseInsensitive);
}

std::optional<int> comPortNumber(const QString &name)
{
    if (!looksLikeComPort(name))
        return std::nullopt;
    // Drops the three letters and reads the rest: "com12" gives 12.
    return wholeNumber(name.mid(3), 1, SerialComm::MaxPortNumber);
}

void aimPort(SerialComm &port, const QString &name)
{
    if (const auto number = comPortNumber(name)) {
        // Clears a device path left by an earlier call, so that the number decides.
        port.setDevice(QString());
        port.setCommPort(*number);
    } else {
        // Any name without a valid port number lands here as it stands, a COM name out of range
        // included.
        port.setDevice(name);
    }
}

QString openFailureText(SerialComm::OpenFailure failure)
{
    using OpenFailure = SerialComm::OpenFailure;
    // Without a default label the compiler can warn when a new failure kind has no text here.
    switch (failure) {
    case OpenFailure::Absent:
        return QStringLiteral("no such device");
    case OpenFailure::NotSerial:
        return QStringLiteral("not a serial device");
    case OpenFailure::NoPermission:
        // This text spans two lines, so whatever shows it must allow for a line break.
        return QStringLiteral("permission denied; serial devices belong to the group dialout:\n"
                              "  sudo usermod -aG dialout \"$USER\"   (then log out and in again)");
    case OpenFailure::Busy:
        return QStringLiteral("in use by another program");
    case OpenFailure::Unsupported:
        return QStringLiteral("it does not take the line settings");
    case OpenFailure::None:
    case OpenFailure::Other:
        break;
    }
    return QStringLiteral("it cannot be opened");
}

} // namespace rtu
