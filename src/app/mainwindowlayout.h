// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Builds every control of frmMain: the four tabs, the frames, boxes, labels, buttons, lists,
// the stacked status images and the form timers, each named as the operator's manual names it.

class QWidget;

namespace app {

// The controls sit in the client area frmMainClient, below the menu bar mnuMain with its menu
// mnuTools ("工具"), where the tool windows add their actions, and above the status bar staMain
// with its labels lblStaPort, lblStaOpen, lblStaLine, lblStaLink and lblStaEvent.
void buildMainWindowControls(QWidget *form);

} // namespace app
