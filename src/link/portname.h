// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A port as people name it: COMn (a port number, mapped to its device by ports.set) or a
// device path. Qt Core only.

#include "link/serialcomm.h"

#include <QString>
#include <optional>

namespace rtu {

// The number of "COMn" (any case) from 1 to SerialComm::MaxPortNumber; nullopt for any other
// name, also for a COM name out of range.
std::optional<int> comPortNumber(const QString &name);
// True when the name looks like a port number, in range or not.
bool looksLikeComPort(const QString &name);

// Points the port at what name names: the port number of COMn or the device path.
void aimPort(SerialComm &port, const QString &name);

// Why an open failed, in plain words.
QString openFailureText(SerialComm::OpenFailure failure);

} // namespace rtu
