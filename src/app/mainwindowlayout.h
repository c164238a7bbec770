#pragma once
// Builds every control of frmMain: the four tabs, the frames, boxes, labels, buttons, lists,
// the stacked status images and the form timers, each named as the operator's manual names it.

class QWidget;

namespace app {

// The controls sit in the client area frmMainClient, below the menu bar mnuMain with its menu
// mnuTools ("工具"), where the tool windows add their actions.
void buildMainWindowControls(QWidget *form);

} // namespace app
