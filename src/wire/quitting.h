// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program is closing: every wait that processes events (a millisecond wait, a network
// link's connect) ends at once, and its caller stops instead of sending what remains.

namespace rtu {

// Set when the main window closes: every running and later WaitMs returns false at once.
void setQuitting(bool quitting);
bool isQuitting();

} // namespace rtu
