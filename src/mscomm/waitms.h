// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The event-pumping millisecond wait and the tick counter it runs on.

#include <QtGlobal>
#include <functional>

#include "wire/quitting.h"

namespace rtu {

using TickCounter = std::function<quint32()>;

// The system's millisecond tick counter (32 bits, wraps after about 49.7 days).
quint32 tickCount();
// Tests replace the counter (for example to start it just before the wrap); an empty function
// restores the system's.
void setTickCounter(TickCounter counter);

// Returns after at least ms milliseconds of the tick counter, having processed pending events
// on every pass and blocking in the event loop in between (no busy wait). Returns false at once
// when the program is quitting; the caller then stops instead of sending what remains.
bool WaitMs(qint32 ms);


} // namespace rtu
