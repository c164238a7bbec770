// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/program.h"

#include "app/loginwindow.h"

#include <QApplication>

namespace app {

void startProgram(LoginWindow &login)
{
    // The ends are the explicit ones below; a message box or file dialog closing while the
    // login window is between a refusal and the next try must not count as the last window.
    QApplication::setQuitOnLastWindowClosed(false);
    QObject::connect(&login, &QDialog::rejected, qApp, &QCoreApplication::quit);
    login.show();
}

} // namespace app
