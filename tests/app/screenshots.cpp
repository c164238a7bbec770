// Renders the login window and each page of the main window offscreen into PNG files, for the
// README. Run by scripts/screenshots.sh: qt6400-screenshots <folder>.

#include "app/mainwindow.h"
#include "recordingprompt.h"
#include "scripteddialog.h"

#if __has_include("app/loginwindow.h")
#include "app/loginwindow.h"
#define QT6400K_HAS_LOGIN 1
#endif

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QTabWidget>
#include <QTemporaryDir>
#include <cstdio>

namespace {

bool save(QWidget *window, const QDir &folder, const QString &name)
{
    const QString path = folder.filePath(name);
    if (window->grab().save(path, "PNG")) {
        std::printf("%s\n", qPrintable(path));
        return true;
    }
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: qt6400-screenshots <folder>\n");
        return 2;
    }
    QApplication::setFont(QFont(QStringLiteral("Noto Sans CJK SC"), 9));
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    QTemporaryDir programDir;
    testsupport::RecordingPrompt prompt;
    app::UserTable users;
    bool ok = true;

#ifdef QT6400K_HAS_LOGIN
    app::LoginWindow login(programDir.path(), prompt, users);
    login.show();
    ok = save(&login, folder, QStringLiteral("frmLogin.png")) && ok;
    login.hide();
#endif

    app::MainWindow window(programDir.path(), prompt, users, new testsupport::ScriptedDialog);
    window.show();
    auto *tabs = window.findChild<QTabWidget *>(QStringLiteral("SSTab1"));
    for (int tab = 0; tab < tabs->count(); ++tab) {
        tabs->setCurrentIndex(tab);
        ok = save(&window, folder, QStringLiteral("frmMain-tab%1.png").arg(tab)) && ok;
    }
    return ok ? 0 : 1;
}
