// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The serial component opened on a port as a command line or a service's settings name it
// (portname.h). Texts here are English, for a terminal or a log.

#include <QString>

namespace rtu {

class SerialComm;

// The port as a person is told of it: "COM3 (/dev/ttyUSB0)", "tcp://10.0.0.5:4001".
QString portDescription(const SerialComm &port, const QString &name);

// Opens port on what name names, with ports.set read from settingsFolder. False with *why
// ("cannot open COM3 (/dev/ttyUSB0): no such device") when it does not open.
bool openPortByName(SerialComm &port, const QString &name, const QString &settingsFolder, QString *why);

} // namespace rtu
