// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whether a device named by a path could be opened as a serial line by this user, asked
// without opening it: opening a real adapter moves its modem lines, which may reset what
// hangs on them.

#include <QString>

namespace rtu {

enum class DeviceAccess {
    Usable,
    Missing,      // nothing there, or a link that leads nowhere
    NotSerial,    // a file or folder, not a character device
    NoPermission, // the user may not read and write it (outside the dialout group)
};

DeviceAccess deviceAccess(const QString &name);

// What an operator is told: empty for a usable device; for one without permission how to get
// it (the dialout group).
QString deviceAccessText(const QString &name, DeviceAccess access);

} // namespace rtu
