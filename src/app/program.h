// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How the program runs and ends: it starts with the login window and ends on that window's
// cancel or close, or on the main window's close (which quits by itself). No other window's
// closing ends it, whatever else is open.

namespace app {

class LoginWindow;

void startProgram(LoginWindow &login);

} // namespace app
