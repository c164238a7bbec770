#include "app/mainwindow.h"
#include "app/messageprompt.h"
#include "app/programfolder.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationDisplayName(app::kApplicationTitle);
    app::MessagePrompt prompt;
    app::UserTable users;
    app::MainWindow window(app::executableFolder(), prompt, users);
    if (!window.startUp())
        return 1;
    window.show();
    return application.exec();
}
