// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A port named as a command line or a service's settings name it: COMn (the device or address
// ports.set maps n to), a device path, tcp://HOST:PORT or modbus-tcp://HOST[:PORT]. Texts here
// are English, for a terminal or a log.

#include "wire/link.h"

#include <QString>
#include <optional>

namespace rtu {

// n of "COMn" (any case) for n from 1 to 25; nullopt for any other name.
std::optional<int> comPortNumber(const QString &name);

// Why name cannot name a port (COM0, COM26, a malformed network address, nothing at all);
// empty when it can. Whether the device exists or the address answers is the open's business.
QString portNameProblem(const QString &name);

// The failure of an open in plain words: "no such device", "connection refused", ...
QString linkFailureText(LinkFailure failure);
// Why an open network link was lost, in plain words; empty where the link did not say.
QString linkLossText(LinkFailure failure);


class Port;

// The port as a person is told of it: "COM3 (/dev/ttyUSB0)", "tcp://10.0.0.5:4001", with
// ports.set read from settingsFolder.
QString portDescription(const QString &name, const QString &settingsFolder);
// Opens port on what name names, with ports.set read from settingsFolder. False with *why
// ("cannot open COM3 (/dev/ttyUSB0): no such device") when it does not open.
bool openPortByName(Port &port, const QString &name, const QString &settingsFolder, const LineSettings &line,
                    QString *why);

} // namespace rtu
