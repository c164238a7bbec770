// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The engine's timers count whole milliseconds, its line microseconds.

#include <QtGlobal>

namespace rtu {

constexpr qint64 UsPerMs = 1000;

// Milliseconds until dueUs, rounded up, so a timer never fires before the moment it stands for.
inline int msUntil(qint64 dueUs, qint64 nowUs)
{
    return dueUs <= nowUs ? 0 : int((dueUs - nowUs + UsPerMs - 1) / UsPerMs);
}

} // namespace rtu
