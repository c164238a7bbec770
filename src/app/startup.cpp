// The start-up sequence of the main window.
#include "app/mainwindow.h"

namespace app {

bool MainWindow::startUp()
{
    return true;
}

} // namespace app
