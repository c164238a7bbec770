// SPDX-License-Identifier: GPL-3.0-or-later
#include "mscomm/portopen.h"

#include "mscomm/serialcomm.h"
#include "wire/portname.h"

namespace rtu {

QString portDescription(const SerialComm &port, const QString &name)
{
    const auto n = comPortNumber(name);
    return n ? QStringLiteral("COM%1 (%2)").arg(*n).arg(port.deviceNameFor(*n)) : name;
}

bool openPortByName(SerialComm &port, const QString &name, const QString &settingsFolder, QString *why)
{
    const QString problem = portNameProblem(name);
    if (!problem.isEmpty()) {
        if (why)
            *why = problem;
        return false;
    }
    port.setProgramDir(settingsFolder);
    if (const auto n = comPortNumber(name)) {
        port.setDevice({});
        port.setCommPort(*n);
    } else {
        port.setDevice(name);
    }
    port.setPortOpen(true);
    if (port.portOpen())
        return true;
    if (why)
        *why = QStringLiteral("cannot open %1: %2").arg(portDescription(port, name), linkFailureText(port.lastOpenFailure()));
    return false;
}

} // namespace rtu
