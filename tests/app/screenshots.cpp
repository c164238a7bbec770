// Renders the login window and each page of the main window offscreen into PNG files, for the
// README. Run by scripts/screenshots.sh: qt6400-screenshots <folder>. The windows run their
// start as on a first run with the shipped settings; the port names a device that does not
// exist, so no serial port of the machine is touched.

#include "app/mainwindow.h"
#include "recordingprompt.h"
#include "scripteddialog.h"

#if __has_include("app/loginwindow.h")
#include "app/loginwindow.h"
#define QT6400K_HAS_LOGIN 1
#endif

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QTabWidget>
#include <QTemporaryDir>
#include <cstdio>

namespace {

bool writeFile(const QDir &folder, const QString &name, const QByteArray &content)
{
    QFile file(folder.filePath(name));
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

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
    const QDir program(programDir.path());
    bool ok = writeFile(program, QStringLiteral("comm.set"), "4,19200\r\n")
              && writeFile(program, QStringLiteral("ModSet.set"), "1,1,2,2\r\n")
              && writeFile(program, QStringLiteral("ports.set"),
                           "4," + program.filePath(QStringLiteral("no-device")).toLocal8Bit() + "\r\n");
    testsupport::RecordingPrompt prompt;
    app::UserTable users;

#ifdef QT6400K_HAS_LOGIN
    app::LoginWindow login(programDir.path(), prompt, users);
    login.show();
    ok = save(&login, folder, QStringLiteral("frmLogin.png")) && ok;
    login.hide();
#endif

    app::MainWindow window(programDir.path(), prompt, users, new testsupport::ScriptedDialog);
    if (!window.startUp()) {
        std::fprintf(stderr, "the main window's start-up failed\n");
        return 1;
    }
    window.show();
    auto *tabs = window.findChild<QTabWidget *>(QStringLiteral("SSTab1"));
    for (int tab = 0; tab < tabs->count(); ++tab) {
        tabs->setCurrentIndex(tab);
        ok = save(&window, folder, QStringLiteral("frmMain-tab%1.png").arg(tab)) && ok;
    }
    return ok ? 0 : 1;
}
