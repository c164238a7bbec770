#include "app/mainwindowlayout.h"

#include <QWidget>

namespace app {

void buildMainWindowControls(QWidget *) {}

} // namespace app
