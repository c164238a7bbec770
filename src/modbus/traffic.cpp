// SPDX-License-Identifier: GPL-3.0-or-later
#include "modbus/traffic.h"

#include <QElapsedTimer>

namespace rtu {

qint64 monotonicMicros()
{
    // A static local is initialised once, even when threads race, so every caller shares one zero
    // point.
    static const QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.nsecsElapsed() / 1000;
}

} // namespace rtu
