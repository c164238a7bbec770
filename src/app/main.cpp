// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/language.h"
#include "app/loginwindow.h"
#include "app/program.h"
#include "kit/prompt.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    // The name, not the display name: an explicit display name would be appended to every
    // window title (" — QT6400K") and cut the message titles short. The display name follows
    // the name.
    QApplication::setApplicationName(kit::kApplicationTitle);
    // The desktop entry qt6400k.desktop: where the desktop finds the window's name and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("qt6400k"));
    // The windows speak Chinese unless the system's language or --lang asks for English; Qt's
    // own file dialogs and buttons follow where the system has Qt's translations (Debian's
    // qt6-translations-l10n).
    const app::Translations texts(app::chooseLanguage(QApplication::arguments()));
    app::UserTable users;
    app::LoginWindow login(rtu::FileLayout::ofThisBuild(), users);
    app::startProgram(login);
    return application.exec();
}
