#include "app/loginwindow.h"
#include "app/messageprompt.h"
#include "app/programfolder.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationDisplayName(app::kApplicationTitle);
    app::MessagePrompt prompt;
    app::UserTable users;
    app::LoginWindow login(app::executableFolder(), prompt, users);
    // Cancel, the title bar's close button: no other window is open, so the program ends.
    QObject::connect(&login, &QDialog::rejected, &application, &QCoreApplication::quit);
    login.show();
    return application.exec();
}
