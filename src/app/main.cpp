#include "app/loginwindow.h"
#include "app/program.h"
#include "kit/prompt.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    // The name, not the display name: an explicit display name would be appended to every
    // window title (" — QT6400K") and cut the message titles short. The display name follows
    // the name.
    QApplication::setApplicationName(kit::kApplicationTitle);
    // The desktop entry qt6400k.desktop: where the desktop finds the window's name and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("qt6400k"));
    // The windows speak Chinese; so do Qt's own file dialogs and buttons where the system has
    // Qt's Chinese translation (Debian's qt6-translations-l10n).
    QTranslator qtTexts;
    if (qtTexts.load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);
    app::UserTable users;
    app::LoginWindow login(rtu::FileLayout::ofThisBuild(), users);
    app::startProgram(login);
    return application.exec();
}
