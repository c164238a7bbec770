// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one way every program writes a moment: ISO 8601 with milliseconds and an offset.

#include <QByteArray>
#include <QDateTime>

namespace rtu {

// 2026-12-31T10:15:02.123+08:00, with the offset of time's own zone (a local time: the local
// offset at that moment). An offset of 0 is written +00:00, not Z, so every time has the same
// width.
QByteArray isoTimeText(const QDateTime &time);

} // namespace rtu
