// SPDX-License-Identifier: GPL-3.0-or-later
// Every file the tool writes, saved through its own window action into a program folder on a
// small tmpfs that has been filled up: the old file stays whole and the operator is told.
#include "accounts/accountfile.h"
#include "acquisition/readingsfeed.h"
#include "acquisition/readingsrecorder.h"
#include "app/loginwindow.h"
#include "app/mainwindow.h"
#include "ptypair.h"
#include "recordingprompt.h"
#include "scripteddialog.h"
#include "smalltmpfs.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using testsupport::SmallTmpfs;

namespace {

enum class Save { CommSet, ModSet, AddUser, DeleteUser, SerialFile, RememberedLogin };

// tmpfs hands out whole 4 KiB pages. An account file that fills its page exactly leaves an
// append no room in the page it already has.
const int kPage = 4096;

QByteArray paddedTo(int size, const QByteArray &records)
{
    const int field = size - int(records.size()) - 10; // "pad","<field>" CR LF
    return "\"pad\",\"" + QByteArray(field, 'p') + "\"\r\n" + records;
}

const QByteArray kLoginSet = paddedTo(kPage, "\"pelur\",\"pelur\"\r\n\"B\",\"b\"\r\n");
const QByteArray kStartLoginSet = paddedTo(kPage, "\"pelur\",\"pelur\"\r\n");
const QByteArray kCommSet = "1,19200\r\n";
const QByteArray kModSet = "1,1,2,2\r\n";
const QByteArray kSerials = "2\r\n\"28 00 00 00 00 00 00 01\"\r\n\"28 00 00 00 00 00 00 02\"\r\n";

} // namespace

Q_DECLARE_METATYPE(Save)

// The program folder is the tmpfs; the files a row does not replace are written before the
// disk is filled.
struct FullFolder {
    QString file(const QString &name) const { return QDir(disk.path()).filePath(name); }
    bool write(const QString &name, const QByteArray &bytes) const
    {
        QFile f(file(name));
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.flush();
    }
    QByteArray read(const QString &name) const
    {
        QFile f(file(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    bool prepare(bool accountFiles)
    {
        return write(QStringLiteral("comm.set"), kCommSet) && write(QStringLiteral("ModSet.set"), kModSet)
            && write(QStringLiteral("ports.set"), "1," + pty.slavePath().toLocal8Bit() + "\r\n")
            && QDir(disk.path()).mkpath(QStringLiteral("txt"))
            && write(QStringLiteral("txt/old.txt"), kSerials)
            && (!accountFiles
                || (write(app::kLoginFile, kLoginSet) && write(app::kStartLoginFile, kStartLoginSet)));
    }
    void openLogin()
    {
        login = std::make_unique<app::LoginWindow>(disk.path(), prompt, users);
        login->setMainWindowFactory([this] {
            return std::make_unique<app::MainWindow>(disk.path(), prompt, users, new testsupport::ScriptedDialog);
        });
    }
    // Started with the files prepare() writes and one more, name with bytes.
    bool startWith(const QString &name, const QByteArray &bytes)
    {
        if (!prepare(true) || !write(name, bytes))
            return false;
        openMain();
        return main->startUp();
    }
    void openMain()
    {
        dialog = new testsupport::ScriptedDialog;
        main = std::make_unique<app::MainWindow>(disk.path(), prompt, users, dialog);
    }
    template <class T> T *control(const char *name) const
    {
        QWidget *form = main ? static_cast<QWidget *>(main.get()) : login.get();
        return form->findChild<T *>(QString::fromLatin1(name));
    }
    void click(const char *name) const { control<QPushButton>(name)->click(); }
    void type(const char *box, const QString &text) const { control<QLineEdit>(box)->setText(text); }

    SmallTmpfs disk;
    testsupport::PtyPair pty;
    testsupport::RecordingPrompt prompt;
    app::UserTable users;
    testsupport::ScriptedDialog *dialog = nullptr;
    std::unique_ptr<app::LoginWindow> login;
    std::unique_ptr<app::MainWindow> main;
};

class TestFullDisk : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void saveKeepsOldFileAndSaysSo_data();
    void saveKeepsOldFileAndSaysSo();
    void firstStartLeavesNoEmptyAccountFiles();
    void logSwitchKeptAndSaysWhy();
    void fullLogSaysTheDiskIsFull();

private:
    QTemporaryDir config_;
};

void TestFullDisk::initTestCase()
{
    QVERIFY(config_.isValid());
    // The key of the remembered login lives outside the full disk.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_.path()));
}

void TestFullDisk::saveKeepsOldFileAndSaysSo_data()
{
    QTest::addColumn<Save>("save");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("old");
    QTest::addColumn<QString>("message");
    QTest::newRow("comm.set by 保存设置 of the port frame")
        << Save::CommSet << "comm.set" << kCommSet
        << QStringLiteral("串口设置保存失败，无法写入文件comm.set，请检查程序目录");
    QTest::newRow("ModSet.set by 保存设置 of the module frame")
        << Save::ModSet << "ModSet.set" << kModSet
        << QStringLiteral("设备初始设置保存失败，ModSet.set无法写入，请检查后再操作");
    QTest::newRow("login.set appended by 增加用户")
        << Save::AddUser << "login.set" << kLoginSet
        << QStringLiteral("用户文件login.set无法写入，用户未增加，请检查后再操作");
    QTest::newRow("login.set replaced by 删除用户")
        << Save::DeleteUser << "login.set" << kLoginSet
        << QStringLiteral("用户文件login.set无法写入，用户未删除，请检查后再操作");
    QTest::newRow("serial-number file by 保存序列号")
        << Save::SerialFile << "txt/old.txt" << kSerials << QStringLiteral("序列号文件%1保存失败");
    QTest::newRow("startlogin.set appended by a remembered login")
        << Save::RememberedLogin << "startlogin.set" << kStartLoginSet
        << QStringLiteral(" 登录失败，请检查您是否有此权限或与系统管理员联系！");
}

void TestFullDisk::saveKeepsOldFileAndSaysSo()
{
    QFETCH(Save, save);
    QFETCH(QString, file);
    QFETCH(QByteArray, old);
    QFETCH(QString, message);
    FullFolder f;
    if (!f.disk.isMounted())
        QSKIP(qPrintable(f.disk.skipReason()));
    QVERIFY(f.prepare(true));
    if (save == Save::RememberedLogin) {
        f.openLogin();
    } else {
        f.openMain();
        QVERIFY(f.main->startUp());
    }
    QVERIFY(f.prompt.calls.isEmpty());
    QVERIFY(f.disk.fill());

    switch (save) {
    case Save::CommSet:
        f.control<QComboBox>("Combo2")->setCurrentIndex(0); // 9600
        f.click("cmdCom");
        break;
    case Save::ModSet:
        f.type("txtChnnelNum", QStringLiteral("10"));
        f.click("cmdSaveSet");
        break;
    case Save::AddUser:
        f.type("txtAddUser", QStringLiteral("C"));
        f.type("txtAddPass", QStringLiteral("c"));
        f.click("cmdAddUser");
        break;
    case Save::DeleteUser:
        f.control<QListWidget>("UserName")->setCurrentRow(2);
        f.click("CmdDelUser");
        break;
    case Save::SerialFile:
        f.dialog->nextFileName = QStringLiteral("old.txt");
        f.click("cmdSaveSn");
        break;
    case Save::RememberedLogin:
        f.control<QCheckBox>("Check1")->setChecked(true);
        f.click("cmdOK");
        QVERIFY(!f.login->mainWindow());
        break;
    }

    QCOMPARE(f.prompt.calls.size(), 1);
    const QString shown = f.prompt.calls.at(0).text;
    if (save == Save::SerialFile)
        message = message.arg(QDir::toNativeSeparators(f.file(file)));
    QVERIFY2(shown.startsWith(message), qPrintable(shown));
    QCOMPARE(f.read(file), old);
    QStringList left = QDir(f.disk.path()).entryList(QDir::Files | QDir::Hidden);
    left.sort();
    QCOMPARE(left, QStringList({".filler", "ModSet.set", "comm.set", "login.set", "ports.set", "startlogin.set"}));
    QCOMPARE(QDir(f.file(QStringLiteral("txt"))).entryList(QDir::Files | QDir::Hidden), QStringList({"old.txt"}));
    if (f.main) {
        // The user list still shows what login.set holds.
        const auto *list = f.control<QListWidget>("UserName");
        QCOMPARE(list->count(), 3);
        QCOMPARE(list->item(2)->text(), QStringLiteral("B"));
    }
}

// Without room even for the first records, the account files are not left behind empty: an
// empty login.set would hold no account to log in with at the next start.
void TestFullDisk::firstStartLeavesNoEmptyAccountFiles()
{
    FullFolder f;
    if (!f.disk.isMounted())
        QSKIP(qPrintable(f.disk.skipReason()));
    QVERIFY(f.prepare(false));
    QVERIFY(f.disk.fill());
    f.openLogin();
    QCOMPARE(f.prompt.texts(),
             QStringList({QStringLiteral("用户文件login.set无法创建，请检查程序所在文件夹是否可写"),
                          QStringLiteral("登录记录文件startlogin.set无法创建，请检查程序所在文件夹是否可写")}));
    QVERIFY(!QFile::exists(f.file(app::kLoginFile)));
    QVERIFY(!QFile::exists(f.file(app::kStartLoginFile)));
}

// Turning the readings log on: log.set keeps what it held, and the message names the reason.
void TestFullDisk::logSwitchKeptAndSaysWhy()
{
    FullFolder f;
    if (!f.disk.isMounted())
        QSKIP(qPrintable(f.disk.skipReason()));
    QVERIFY(f.startWith(QStringLiteral("log.set"), "0\r\n"));
    QVERIFY(f.disk.fill());
    f.main->findChild<QAction *>(QStringLiteral("actLogReadings"))->trigger();
    QCOMPARE(f.prompt.texts(), QStringList{QStringLiteral("记录开关无法保存：磁盘已满")});
    QCOMPARE(f.read(QStringLiteral("log.set")), QByteArray("0\r\n"));
    QStringList left = QDir(f.disk.path()).entryList(QDir::Files | QDir::Hidden);
    left.sort();
    QCOMPARE(left, QStringList({".filler", "ModSet.set", "comm.set", "log.set", "login.set", "ports.set",
                                "startlogin.set"}));
}

// The disk fills while the log is on: the log says so in the system's words, and keeps only
// whole rows.
void TestFullDisk::fullLogSaysTheDiskIsFull()
{
    FullFolder f;
    if (!f.disk.isMounted())
        QSKIP(qPrintable(f.disk.skipReason()));
    QVERIFY(f.startWith(QStringLiteral("log.set"), "1\r\n"));
    QStringList failures;
    f.main->readingsRecorder().showFailure = [&failures](const QString &text) { failures << text; };
    auto &feed = f.main->readingsFeed();
    const QDateTime now = QDateTime::currentDateTime();
    emit feed.readingsTaken({now, {1, 1, 1, {2500, 2600}}});
    QDir log(f.file(QStringLiteral("log")));
    QTRY_COMPARE(log.entryList(QDir::Files).size(), 1);
    const QString name = QStringLiteral("log/") + log.entryList(QDir::Files).first();
    QByteArray before;
    QTRY_VERIFY((before = f.read(name)).count("\r\n") == 3);
    QVERIFY(f.disk.fill());

    // More rows than the room left in the file's last page.
    emit feed.readingsTaken({now, {1, 2, 1, QList<quint16>(125, 2700)}});
    QTRY_COMPARE(failures.size(), 1);
    QVERIFY2(failures[0].contains(QStringLiteral("：磁盘已满。记录已关闭")), qPrintable(failures[0]));
    QVERIFY(!f.main->readingsRecorder().logging());
    QCOMPARE(f.read(name), before);
    QVERIFY(f.prompt.calls.isEmpty());
}

QTEST_MAIN(TestFullDisk)
#include "tst_fulldisk.moc"
