// SPDX-License-Identifier: GPL-3.0-or-later
// The installed program's start in a new user's home: the login window readies the per-user
// folders and files, a login opens frmMain, a read reaches qt6400-sim, and the serial-number
// files land in the data folder. In the package's build the layout is the program's own
// choice; in other builds the same per-user layout is asked for by name.
#include "app/loginwindow.h"
#include "app/mainwindow.h"
#include "files.h"
#include "kit/formcontext.h"
#include "files/filelayout.h"
#include "recordingprompt.h"
#include "scripteddialog.h"
#include "simprocess.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using rtu::FileLayout;

namespace {

// Runs the login and main windows through a user's first and later starts, and checks the files,
// the recorded prompts and the values read from a simulator. NewUser sets the environment and
// holds the prompt recorder and user table given to both windows. Its start() builds the login
// window with a factory for the main window, and logIn fills in the form and presses the button
// that leads to that factory. A NewUser must exist before installedLayout() is called and must
// outlive the login window, whose factory points back to it.
const auto OwnerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
const QString kSystemTitle = QStringLiteral("系统提示");

// Asked for anew at each use instead of being stored, because the paths depend on the environment
// that NewUser sets.
FileLayout installedLayout()
{
#ifdef QT6400K_INSTALLED_LAYOUT
    return FileLayout::ofThisBuild();
#else
    return FileLayout::perUser();
#endif
}

using testsupport::fileMode;
using testsupport::readFile;
using testsupport::writeFile;

// A new user: an empty home, the XDG variables pointing into it.
struct NewUser {
    NewUser()
    {
        qputenv("HOME", QFile::encodeName(home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(path(QStringLiteral("config"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(path(QStringLiteral("data"))));
    }
    QString path(const QString &sub) const { return QDir(home.path()).filePath(sub); }

    // Can be called again on the same NewUser to play a later start. The files stay in the home
    // and the prompt keeps its earlier calls until the test clears them.
    std::unique_ptr<app::LoginWindow> start()
    {
        auto login = std::make_unique<app::LoginWindow>(installedLayout(), prompt, users);
        // Runs at login, not here, so the captured this has to be valid then. The raw pointer is
        // kept so that a test can script the dialog after the window has taken it.
        login->setMainWindowFactory([this] {
            dialog = new testsupport::ScriptedDialog;
            return std::make_unique<app::MainWindow>(installedLayout(), prompt, users, dialog);
        });
        return login;
    }

    QTemporaryDir home;
    testsupport::RecordingPrompt prompt;
    app::UserTable users;
    // Null until a login has run the factory, so use it only after logIn has succeeded.
    testsupport::ScriptedDialog *dialog = nullptr; // owned by the main window
};

bool logIn(app::LoginWindow &login, bool remember)
{
    // Widgets are found by object name, so a rename in the window has to be repeated here.
    login.findChild<QLineEdit *>(QStringLiteral("txtUserName"))->setText(QStringLiteral(QT6400K_DEFAULT_USER));
    login.findChild<QLineEdit *>(QStringLiteral("txtPassword"))->setText(QStringLiteral(QT6400K_DEFAULT_PASSWORD));
    login.findChild<QCheckBox *>(QStringLiteral("Check1"))->setChecked(remember);
    // click() emits its signal before it returns, so the result can be asked for on the next line.
    login.findChild<QPushButton *>(QStringLiteral("cmdOK"))->click();
    return login.mainWindow() != nullptr;
}

} // namespace

class TestInstalledLayout : public QObject {
    Q_OBJECT
private slots:
    void firstStartLogsInAndReads();
    void laterStartsSayNothing();
    void unwritableFolderIsNamed();
};

void TestInstalledLayout::firstStartLogsInAndReads()
{
    NewUser user;
    const FileLayout files = installedLayout();
    // In the package's build this also proves that the program's own choice is the per-user
    // layout.
    QCOMPARE(files.kind(), FileLayout::Kind::PerUser);
    QCOMPARE(files.settingsFolder(), user.path(QStringLiteral("config/qt6400k")));
    const auto login = user.start();

    // Exactly one prompt: the notice of the first run, with no warning beside it.
    QCOMPARE(user.prompt.calls.size(), 1);
    const testsupport::PromptCall said = user.prompt.calls.first();
    QCOMPARE(said.title, kSystemTitle);
    QCOMPARE(said.text, QStringLiteral("首次运行，已在文件夹%1中写入默认设置comm.set和ModSet.set")
                            .arg(files.settingsFolder()));
    QCOMPARE(said.icon, kit::PromptIcon::Information);
    QCOMPARE(fileMode(files.settingsFolder()), OwnerOnly);
    QCOMPARE(readFile(files.settingsPath(QStringLiteral("comm.set"))), QByteArray("1,19200\r\n"));
    // Written out as a literal, while tst_filelayout compares with the default's source file. A
    // changed default therefore needs a change here.
    QCOMPARE(readFile(files.settingsPath(QStringLiteral("ModSet.set"))), QByteArray("1,1,2,2\r\n"));
    QVERIFY(QFileInfo::exists(files.settingsPath(QStringLiteral("login.set"))));
    QVERIFY(QFileInfo::exists(files.settingsPath(QStringLiteral("startlogin.set"))));
    QVERIFY(QFileInfo(files.serialsFolder()).isDir());

    // The operator tells which device port 1 is, as on a real machine.
    testsupport::SimProcess sim({QStringLiteral("--drift"), QStringLiteral("0"), QStringLiteral("--reading"),
                                 QStringLiteral("4:1=25.00"), QStringLiteral("--reading"), QStringLiteral("4:2=-2.00")});
    // The simulator has to be up before its device path goes into ports.set.
    QVERIFY(sim.isRunning());
    QVERIFY(writeFile(files.settingsPath(QStringLiteral("ports.set")), "1," + QFile::encodeName(sim.devicePath()) + "\n"));

    // ports.set is written before this, because the login creates the main window, whose port is
    // expected open just below.
    QVERIFY(logIn(*login, true));
    app::MainWindow *window = login->mainWindow();
    QCOMPARE(window->objectName(), QStringLiteral("frmMain"));
    QVERIFY(window->isVisible());
    QVERIFY(window->context().port->portOpen());
    // With the remember box ticked, startlogin.key must exist with mode 0600, readable by its
    // owner alone.
    QCOMPARE(fileMode(files.settingsPath(QStringLiteral("startlogin.key"))), QFile::ReadOwner | QFile::WriteOwner);

    kit::control<QPushButton>(window, QStringLiteral("comDoOnce"))->click();
    // The answer arrives through the event loop, so this check retries. The simulator counts from
    // 1 and the fields from 0: "4:1=25.00" shows in txtValue4(0) and "4:2=-2.00" in txtValue4(1).
    // The second field is compared at once, so it must be filled by then.
    QTRY_COMPARE(kit::control<QLineEdit>(window, QStringLiteral("txtValue4(0)"))->text(), QStringLiteral("25.00"));
    QCOMPARE(kit::control<QLineEdit>(window, QStringLiteral("txtValue4(1)"))->text(), QStringLiteral("-2.00"));

    // Given without an extension: the file expected below is chain.txt.
    user.dialog->nextFileName = QStringLiteral("chain");
    kit::control<QPushButton>(window, QStringLiteral("cmdSaveSn"))->click();
    QCOMPARE(user.dialog->InitDir, files.serialsFolder() + QLatin1Char('/'));
    QVERIFY(QFileInfo::exists(QDir(files.serialsFolder()).filePath(QStringLiteral("chain.txt"))));

    // The folder of the running test program must stay free of settings and serials, which would
    // land there under the other layout.
    const QDir program(QCoreApplication::applicationDirPath());
    for (const char *name : {"comm.set", "ModSet.set", "login.set", "startlogin.set", "ports.set", "txt"})
        QVERIFY2(!program.exists(QLatin1String(name)), name);
    // Still the first notice alone: login, reading and saving raised no further prompt.
    QCOMPARE(user.prompt.calls.size(), 1);
}

void TestInstalledLayout::laterStartsSayNothing()
{
    NewUser user;
    const FileLayout files = installedLayout();
    // The returned window is destroyed at the end of this statement, so only the files carry over
    // to the next start.
    user.start();
    QCOMPARE(user.prompt.calls.size(), 1);
    // Saved by the port panel since.
    QVERIFY(writeFile(files.settingsPath(QStringLiteral("comm.set")), "3,9600\r\n"));

    // The recorder spans both starts, so the first notice has to go before the second is judged.
    user.prompt.calls.clear();
    user.start();
    // Comparing the texts rather than a count lets a failure show what was said.
    QCOMPARE(user.prompt.texts(), QStringList());
    QCOMPARE(readFile(files.settingsPath(QStringLiteral("comm.set"))), QByteArray("3,9600\r\n"));
}

void TestInstalledLayout::unwritableFolderIsNamed()
{
    NewUser user;
    // Root may write anywhere: a file in the folder's place stops it.
    QVERIFY(QDir().mkpath(user.path(QStringLiteral("config"))));
    QVERIFY(writeFile(user.path(QStringLiteral("config/qt6400k")), "in the way"));
    const QString folder = installedLayout().settingsFolder();
    const auto login = user.start();

    // value() gives an empty string when there is no such prompt, so a missing one fails the
    // comparison instead of stopping the program. The order matters: the folder's warning comes
    // before the one about login.set.
    QCOMPARE(user.prompt.texts().value(0), QStringLiteral("文件夹%1无法写入设置，请检查后再操作").arg(folder));
    QCOMPARE(user.prompt.calls.value(0).icon, kit::PromptIcon::Warning);
    QCOMPARE(user.prompt.texts().value(1),
             QStringLiteral("用户文件login.set无法创建，请检查文件夹%1是否可写").arg(folder));
    // Without a user file even the default name and password must not open the main window.
    QVERIFY(!logIn(*login, false));
    QCOMPARE(readFile(user.path(QStringLiteral("config/qt6400k"))), QByteArray("in the way"));
}

// Real widgets are shown, so this needs the full application object, unlike the guiless tests.
QTEST_MAIN(TestInstalledLayout)
#include "tst_installedlayout.moc"
