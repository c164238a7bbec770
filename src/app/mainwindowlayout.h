#pragma once
// Builds every control of frmMain: the four tabs, the frames, boxes, labels, buttons, lists,
// the stacked status images and the form timers, each named as the operator's manual names it.

class QWidget;

namespace app {

void buildMainWindowControls(QWidget *form);

} // namespace app
