// SPDX-License-Identifier: GPL-3.0-or-later
// Where each layout keeps the files, and what the per-user layout readies at a start: real
// folders under a temporary home, the XDG variables set as a desktop session sets them.
#include "app/firststart.h"
#include "files.h"
#include "files/filelayout.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using rtu::FileLayout;

namespace {

// Checks which paths a FileLayout gives and what app::prepareFiles puts on disk for it, using real
// folders. A per-user test first builds a Home, which points HOME and the XDG variables at a
// temporary folder, and then asks for FileLayout::perUser(), because the expected paths follow
// from those variables. The tests then run makeFolders or prepareFiles and read modes, contents
// and existence back. The environment belongs to the whole process and is not put back, so a test
// that depends on it has to build its own Home.
const auto OwnerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

using testsupport::fileMode;
using testsupport::readFile;
using testsupport::writeFile;

// A home of its own for every test, with the XDG variables pointing into it or cleared.
struct Home {
    // The temporary folder already exists when this body runs, because members are initialised
    // first. The config and data folders are only named here, so the code under test has to create
    // them.
    Home()
    {
        qputenv("HOME", QFile::encodeName(dir.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(path("config")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(path("data")));
    }
    QString path(const QString &sub) const { return QDir(dir.path()).filePath(sub); }

    QTemporaryDir dir;
};

} // namespace

class TestFileLayout : public QObject {
    Q_OBJECT
private slots:
    void besideProgram();
    void perUserFolders_data();
    void perUserFolders();
    void thisBuildsLayout();
    void makeFolders();
    void folderInTheWay();
    void firstStartWritesDefaults();
    void laterStartsKeepWhatIsThere_data();
    void laterStartsKeepWhatIsThere();
    void besideProgramWritesNothing();
};

void TestFileLayout::besideProgram()
{
    // A folder passed to the constructor selects BesideProgram. It need not exist, since this test
    // compares strings only.
    const FileLayout files(QStringLiteral("/opt/qt6400k"));
    QCOMPARE(files.kind(), FileLayout::Kind::BesideProgram);
    QCOMPARE(files.settingsFolder(), QStringLiteral("/opt/qt6400k"));
    for (const char *name : {"comm.set", "ModSet.set", "login.set", "startlogin.set", "ports.set", "monitor.set"})
        QCOMPARE(files.settingsPath(QLatin1String(name)), QStringLiteral("/opt/qt6400k/") + QLatin1String(name));
    // Serials and logs get subfolders, while the settings files lie directly in the program's
    // folder.
    QCOMPARE(files.serialsFolder(), QStringLiteral("/opt/qt6400k/txt"));
    QCOMPARE(files.logFolder(), QStringLiteral("/opt/qt6400k/log"));
}

void TestFileLayout::perUserFolders_data()
{
    QTest::addColumn<QByteArray>("configHome");
    QTest::addColumn<QByteArray>("dataHome");
    QTest::addColumn<QString>("settings"); // under the temporary home
    QTest::addColumn<QString>("data");

    QTest::newRow("both-set") << QByteArray("/srv/cfg") << QByteArray("/srv/share")
                              << "/srv/cfg/qt6400k" << "/srv/share/qt6400k";
    // The result must not carry the doubled or trailing slash over: "/srv//share/" has to end as
    // "/srv/share/qt6400k".
    QTest::newRow("trailing-slashes-cleaned") << QByteArray("/srv/cfg/") << QByteArray("/srv//share/")
                                              << "/srv/cfg/qt6400k" << "/srv/share/qt6400k";
    // An empty array reaches qputenv as an empty value, which has to lead to the same fallback as
    // a missing variable.
    QTest::newRow("unset-falls-back-to-home") << QByteArray() << QByteArray()
                                              << "~/.config/qt6400k" << "~/.local/share/qt6400k";
    // The XDG rules call a relative path invalid: it would depend on the working folder.
    QTest::newRow("relative-ignored") << QByteArray("cfg") << QByteArray("./share")
                                      << "~/.config/qt6400k" << "~/.local/share/qt6400k";
}

void TestFileLayout::perUserFolders()
{
    QFETCH(QByteArray, configHome);
    QFETCH(QByteArray, dataHome);
    QFETCH(QString, settings);
    QFETCH(QString, data);
    Home home;
    // These replace the values Home has just set. HOME stays on the temporary folder, so the
    // fallback rows resolve there.
    qputenv("XDG_CONFIG_HOME", configHome);
    qputenv("XDG_DATA_HOME", dataHome);
    // Read after Home is built, so "~/.config/qt6400k" becomes a path in the temporary home. The
    // /srv rows hold no tilde and stay as they are.
    const QString homePath = QDir::homePath();
    settings.replace(QLatin1Char('~'), homePath);
    data.replace(QLatin1Char('~'), homePath);

    // makeFolders is not called, so the rows can name folders under /srv that the account running
    // the test could not create.
    const FileLayout files = FileLayout::perUser();
    QCOMPARE(files.kind(), FileLayout::Kind::PerUser);
    QCOMPARE(files.settingsFolder(), settings);
    QCOMPARE(files.settingsPath(QStringLiteral("ports.set")), settings + QStringLiteral("/ports.set"));
    QCOMPARE(files.serialsFolder(), data + QStringLiteral("/txt"));
    QCOMPARE(files.logFolder(), data + QStringLiteral("/log"));
    // The free functions must agree with the layout. The data folder is the parent of txt and log.
    QCOMPARE(rtu::userConfigFolder(), settings);
    QCOMPARE(rtu::userDataFolder(), data);
}

void TestFileLayout::thisBuildsLayout()
{
    Home home;
    const FileLayout files = FileLayout::ofThisBuild();
#ifdef QT6400K_INSTALLED_LAYOUT
    QCOMPARE(files.kind(), FileLayout::Kind::PerUser);
    QCOMPARE(files.settingsFolder(), home.path(QStringLiteral("config/qt6400k")));
    QCOMPARE(files.serialsFolder(), home.path(QStringLiteral("data/qt6400k/txt")));
#else
    QCOMPARE(files.kind(), FileLayout::Kind::BesideProgram);
    // canonicalPath resolves symbolic links, so the expected folder is the one holding the real
    // executable, even when it was started through a link.
    QCOMPARE(files.settingsFolder(), QFileInfo(QCoreApplication::applicationFilePath()).canonicalPath());
#endif
}

void TestFileLayout::makeFolders()
{
    Home home;
    const FileLayout files = FileLayout::perUser();
    // Neither config nor data exists yet, so the missing parents have to be made too.
    QVERIFY(files.makeFolders());
    // Compared for equality with 0700: a group or other bit reported by fileMode fails the test.
    QCOMPARE(fileMode(files.settingsFolder()), OwnerOnly);
    QVERIFY(QFileInfo(files.serialsFolder()).isDir());
    QVERIFY(QFileInfo(files.logFolder()).isDir());

    // A folder the owner opened up stays as the owner set it.
    const auto opened = OwnerOnly | QFile::ReadGroup | QFile::ExeGroup;
    // Mode 0750 differs from the 0700 given at creation, so a second makeFolders that set the mode
    // again would show.
    QVERIFY(QFile::setPermissions(files.settingsFolder(), opened));
    QVERIFY(files.makeFolders());
    QCOMPARE(fileMode(files.settingsFolder()), opened);
}

void TestFileLayout::folderInTheWay()
{
    Home home;
    // Only the parent is made, which leaves the settings folder's own name free for the file that
    // blocks it.
    QVERIFY(QDir().mkpath(home.path(QStringLiteral("config"))));
    QVERIFY(writeFile(home.path(QStringLiteral("config/qt6400k")), "a file, not a folder"));
    const FileLayout files = FileLayout::perUser();
    QVERIFY(!files.makeFolders());

    const app::FirstStart first = app::prepareFiles(files);
    // A blocked folder is reported through ok, and written stays empty because no default could be
    // stored.
    QVERIFY(!first.ok);
    QVERIFY(first.written.isEmpty());
    QCOMPARE(readFile(home.path(QStringLiteral("config/qt6400k"))), QByteArray("a file, not a folder"));
}

void TestFileLayout::firstStartWritesDefaults()
{
    Home home;
    const FileLayout files = FileLayout::perUser();
    // makeFolders is not called first: prepareFiles has to create the folders itself before it
    // writes.
    const app::FirstStart first = app::prepareFiles(files);
    QVERIFY(first.ok);
    // The list is compared in order, so swapping the two writes in prepareFiles would fail here.
    QCOMPARE(first.written, (QStringList{QStringLiteral("comm.set"), QStringLiteral("ModSet.set")}));
    QCOMPARE(readFile(files.settingsPath(QStringLiteral("comm.set"))), QByteArray("1,19200\r\n"));
    QCOMPARE(readFile(files.settingsPath(QStringLiteral("ModSet.set"))),
             readFile(QStringLiteral(QT6400K_SOURCE_DIR "/src/app/ModSet.set.default")));
    // Which device port 1 opens is the operator's to say.
    QVERIFY(!QFileInfo::exists(files.settingsPath(QStringLiteral("ports.set"))));
    QCOMPARE(fileMode(files.settingsFolder()), OwnerOnly);
    QVERIFY(QFileInfo(files.serialsFolder()).isDir());

    // A repeated start finds both files. ok then still means ready to run, and only written tells
    // that nothing was added.
    const app::FirstStart second = app::prepareFiles(files);
    QVERIFY(second.ok);
    QVERIFY(second.written.isEmpty());
}

void TestFileLayout::laterStartsKeepWhatIsThere_data()
{
    // present names the file put there beforehand, and written the one default that prepareFiles
    // still has to add.
    QTest::addColumn<QString>("present");
    QTest::addColumn<bool>("asFolder");
    QTest::addColumn<QString>("written");

    QTest::newRow("saved-comm.set-kept") << "comm.set" << false << "ModSet.set";
    QTest::newRow("saved-ModSet.set-kept") << "ModSet.set" << false << "comm.set";
    // A folder in a file's place is left for the start-up to report, not replaced.
    QTest::newRow("folder-at-ModSet.set") << "ModSet.set" << true << "comm.set";
}

void TestFileLayout::laterStartsKeepWhatIsThere()
{
    QFETCH(QString, present);
    QFETCH(bool, asFolder);
    QFETCH(QString, written);
    Home home;
    const FileLayout files = FileLayout::perUser();
    // The settings folder has to exist first, because mkdir makes one level only.
    QVERIFY(files.makeFolders());
    const QString path = files.settingsPath(present);
    // The content differs from the comm.set default "1,19200", so an overwrite would be noticed.
    // It serves for ModSet.set as well, since this test only compares the bytes.
    QVERIFY(asFolder ? QDir().mkdir(path) : writeFile(path, "3,9600\r\n"));

    const app::FirstStart first = app::prepareFiles(files);
    // Even the folder in place of ModSet.set leaves ok true.
    QVERIFY(first.ok);
    QCOMPARE(first.written, QStringList{written});
    if (asFolder)
        QVERIFY(QFileInfo(path).isDir());
    else
        QCOMPARE(readFile(path), QByteArray("3,9600\r\n"));
}

void TestFileLayout::besideProgramWritesNothing()
{
    QTemporaryDir program;
    // For the BesideProgram layout prepareFiles succeeds without adding defaults.
    const app::FirstStart first = app::prepareFiles(FileLayout(program.path()));
    QVERIFY(first.ok);
    QVERIFY(first.written.isEmpty());
    // Hidden is included so that a dot file left behind counts too. NoDotAndDotDot is needed
    // because those two entries are in every folder.
    QVERIFY(QDir(program.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}

// No GUI is needed, but the core application this macro creates is: applicationFilePath depends on
// it.
QTEST_GUILESS_MAIN(TestFileLayout)
#include "tst_filelayout.moc"
