// SPDX-License-Identifier: GPL-3.0-or-later
// Adding and deleting accounts on the settings tab, with login.set in a temporary folder.
#include "accounts/accountfile.h"
#include "app/mainwindow.h"
#include "accounts/passwordhash.h"
#include "programdir.h"
#include "ptypair.h"
#include "recordingprompt.h"
#include "scripteddialog.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

namespace {

// Drives the account controls of a real MainWindow: a test fills the boxes or selects a row,
// clicks the button, and then compares the recorded prompts, the list widget, the user table and
// login.set. The Users fixture builds a program folder, a pseudo-terminal in place of the serial
// port and the started window anew for each test or data row. Prompts are recorded, so no test
// waits for an answer. A refused or failed action must leave the accounts as they were.
const QString kAdded = QStringLiteral("添加用户成功");
const QString kDuplicate = QStringLiteral("已经有同名的用户名存在，请重新输入新的用户名!");

// Gives the exact bytes of a login.set in which each password is "pw-" and the name, in clear
// form: A becomes "A","pw-A". Hashes differ each time, so only clear fields allow a comparison
// byte by byte.
QByteArray records(const QStringList &names)
{
    QByteArray bytes;
    for (const QString &name : names)
        bytes += app::formatAccountRecord({name, "pw-" + name}).value();
    return bytes;
}

struct Users {
    // The defaults and login.set have to be in place before startUp(), which reads the accounts
    // into the table. The first name then becomes the logged-in user, or an empty one if the list
    // is empty.
    explicit Users(const QStringList &names)
    {
        dir.writeDefaults(1, pty.slavePath());
        dir.write(app::kLoginFile, records(names));
        window = std::make_unique<app::MainWindow>(dir.path(), prompt, users,
                                                   new testsupport::ScriptedDialog);
        started = window->startUp();
        users.CurrentUser = names.value(0);
    }
    QListWidget *list() const { return kit::control<QListWidget>(window.get(), QStringLiteral("UserName")); }
    // Read from the widget and not from the table, so that a list that was not refreshed is
    // noticed.
    QStringList listed() const
    {
        QStringList names;
        for (int row = 0; row < list()->count(); ++row)
            names << list()->item(row)->text();
        return names;
    }
    // Parses the file again at each call, so it shows what is on disk and not what the window
    // believes.
    QStringList inFile() const
    {
        QStringList names;
        for (const auto &r : app::readAccountFile(dir.file(app::kLoginFile)).records)
            names << r.name;
        return names;
    }
    // Slots from UserCount on are unused and left out.
    QStringList inTable() const { return users.UserNames.mid(0, users.UserCount); }
    // click() runs the connected handler before it returns, so a test can check the outcome at
    // once.
    void add(const QString &name, const QString &password)
    {
        kit::control<QLineEdit>(window.get(), QStringLiteral("txtAddUser"))->setText(name);
        kit::control<QLineEdit>(window.get(), QStringLiteral("txtAddPass"))->setText(password);
        kit::control<QPushButton>(window.get(), QStringLiteral("cmdAddUser"))->click();
    }
    // A negative row leaves nothing selected, which is how the case without a selection is made.
    // The old selection is cleared first so that it cannot be deleted by mistake.
    void remove(int row)
    {
        list()->clearSelection();
        if (row >= 0)
            list()->item(row)->setSelected(true);
        kit::control<QPushButton>(window.get(), QStringLiteral("CmdDelUser"))->click();
    }

    testsupport::ProgramDir dir;
    testsupport::PtyPair pty;
    testsupport::RecordingPrompt prompt;
    app::UserTable users;
    // Declared after the folder, terminal, prompt and table, and so destroyed before them: the
    // window works on the very prompt and table objects the tests look into.
    std::unique_ptr<app::MainWindow> window;
    bool started = false;
};

} // namespace

class TestUsersPanel : public QObject {
    Q_OBJECT
private slots:
    void addAppendsStoredForm();
    void addStoresAnyPasswordHashed_data();
    void addStoresAnyPasswordHashed();
    void addRefusals_data();
    void addRefusals();
    void addWhen101UsersExist();
    void addToUnwritableFile();
    void deleteInTheMiddle();
    void deleteFirstKeepsEveryone();
    void deleteWithoutSelection();
    void deleteLoggedInUser();
    void deleteWhenFileCannotBeReplaced();
};

// Pelur is accepted beside pelur, so names that differ only in case are different accounts.
void TestUsersPanel::addAppendsStoredForm()
{
    Users u({"pelur", "b"});
    QVERIFY(u.started);
    const QByteArray before = u.dir.read(app::kLoginFile);
    u.add(QStringLiteral("Pelur"), QStringLiteral("new pass"));
    QCOMPARE(u.prompt.calls.size(), 1);
    QCOMPARE(u.prompt.calls.at(0).title, QStringLiteral("KOVA3306系统添加用户成功!"));
    QCOMPARE(u.prompt.calls.at(0).text, kAdded);
    QCOMPARE(u.prompt.calls.at(0).icon, kit::PromptIcon::None);
    const QStringList expected{"pelur", "b", "Pelur"};
    QCOMPARE(u.inFile(), expected);
    QCOMPARE(u.listed(), expected);
    QCOMPARE(u.inTable(), expected);
    const QByteArray after = u.dir.read(app::kLoginFile);
    // The old bytes must still stand at the front: adding appends to the file and does not rewrite
    // the clear-form records already there.
    QVERIFY(after.startsWith(before));
    const QString field = app::readAccountFile(u.dir.file(app::kLoginFile)).records.last().field;
    QVERIFY(field != QStringLiteral("new pass"));
    QVERIFY(app::passwordAccepts(field, QStringLiteral("new pass")));
    // Both boxes keep their text.
    QCOMPARE(kit::control<QLineEdit>(u.window.get(), QStringLiteral("txtAddUser"))->text(), QStringLiteral("Pelur"));
}

// The second column is a near miss that must be rejected: the password with its quote dropped,
// with its line break turned into a blank, or a single blank for the empty one.
void TestUsersPanel::addStoresAnyPasswordHashed_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("other");
    QTest::newRow("emptyPassword") << "" << " ";
    // The hashed field never holds what the record layout cannot carry.
    QTest::newRow("quoteInPassword") << "x\"y" << "xy";
    QTest::newRow("lineBreakInPassword") << "x\ny" << "x y";
}

void TestUsersPanel::addStoresAnyPasswordHashed()
{
    QFETCH(QString, password);
    QFETCH(QString, other);
    Users u({"pelur"});
    u.add(QStringLiteral("guest"), password);
    QCOMPARE(u.prompt.texts(), QStringList{kAdded});
    QCOMPARE(u.inFile(), (QStringList{"pelur", "guest"}));
    const QString field = app::readAccountFile(u.dir.file(app::kLoginFile)).records.last().field;
    // Hashing twice would give two different texts, so equality shows that the table and the file
    // hold the result of one and the same hash.
    QCOMPARE(u.users.UserPasswords.at(1), field);
    // Holds for the empty password too: it is stored as a hash and not as an empty field.
    QVERIFY(app::isStoredForm(field));
    QVERIFY(app::passwordAccepts(field, password));
    QVERIFY(!app::passwordAccepts(field, other));
}

// The password plays no part in these refusals; the name alone causes them. A quote or line break
// is refused in a name, though allowed in a password, because the name is stored as it is typed.
void TestUsersPanel::addRefusals_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("message");
    QTest::addColumn<kit::PromptIcon>("icon");
    const QString sys = QStringLiteral("系统提示");
    const QString unstorable = QStringLiteral("用户名中不能含有双引号或换行，请检查后再操作");
    QTest::newRow("emptyName") << "" << "x" << sys << QStringLiteral("用户名不能为空，请输入正确的用户名！")
                               << kit::PromptIcon::Information;
    QTest::newRow("duplicateName") << "b" << "x" << sys << kDuplicate << kit::PromptIcon::None;
    // The first account is also the logged-in one here, and the empty password must not hide the
    // duplicate.
    QTest::newRow("duplicateOfFirst") << "pelur" << "" << sys << kDuplicate << kit::PromptIcon::None;
    QTest::newRow("quoteInName") << "a\"b" << "x" << sys << unstorable << kit::PromptIcon::Warning;
    QTest::newRow("lineBreakInName") << "c\nd" << "x" << sys << unstorable << kit::PromptIcon::Warning;
}

void TestUsersPanel::addRefusals()
{
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(QString, title);
    QFETCH(QString, message);
    QFETCH(kit::PromptIcon, icon);
    Users u({"pelur", "b"});
    const QByteArray before = u.dir.read(app::kLoginFile);
    u.add(name, password);
    // Exactly one prompt: the first reason found ends the attempt.
    QCOMPARE(u.prompt.calls.size(), 1);
    QCOMPARE(u.prompt.calls.at(0).title, title);
    QCOMPARE(u.prompt.calls.at(0).text, message);
    QCOMPARE(u.prompt.calls.at(0).icon, icon);
    QCOMPARE(u.dir.read(app::kLoginFile), before);
    QCOMPARE(u.listed(), (QStringList{"pelur", "b"}));
}

// u0 to u100 fill all 101 slots of the table. One more would also be dropped by the reader at the
// next start, so it must be refused before the file is touched.
void TestUsersPanel::addWhen101UsersExist()
{
    QStringList names;
    for (int k = 0; k < 101; ++k)
        names << QStringLiteral("u%1").arg(k);
    Users u(names);
    QCOMPARE(u.users.UserCount, qint16(101));
    const QByteArray before = u.dir.read(app::kLoginFile);
    u.add(QStringLiteral("one-more"), QStringLiteral("x"));
    QCOMPARE(u.prompt.texts(), QStringList{QStringLiteral("用户数已达到101个，不能再增加用户")});
    QCOMPARE(u.dir.read(app::kLoginFile), before);
    QCOMPARE(u.listed().size(), 101);
}

void TestUsersPanel::addToUnwritableFile()
{
    Users u({"pelur"});
    // The window has already started with a good file; only now is it swapped for something that
    // cannot be written. The add then fails at the file, and neither list nor table may show b.
    QFile::remove(u.dir.file(app::kLoginFile));
    QVERIFY(u.dir.blockWith(app::kLoginFile));
    u.add(QStringLiteral("b"), QStringLiteral("x"));
    QCOMPARE(u.prompt.texts(), QStringList{QStringLiteral("用户文件login.set无法写入，用户未增加，请检查后再操作")});
    QCOMPARE(u.listed(), QStringList{"pelur"});
    QCOMPARE(u.inTable(), QStringList{"pelur"});
}

void TestUsersPanel::deleteInTheMiddle()
{
    Users u({"A", "B", "C"});
    u.remove(1);
    QVERIFY(u.prompt.calls.isEmpty());
    const QStringList expected{"A", "C"};
    QCOMPARE(u.inFile(), expected);
    QCOMPARE(u.listed(), expected);
    QCOMPARE(u.inTable(), expected);
    // The later accounts move up by one, C from slot 2 to slot 1, and the slot left over must be
    // cleared.
    QCOMPARE(u.users.UserNames.at(2), QString());
    // The password fields are written back as they were stored.
    QCOMPARE(u.dir.read(app::kLoginFile), records({"A", "C"}));
    // focusWidget() gives the child that last asked for the focus, so this works without an active
    // window.
    QCOMPARE(u.window->focusWidget(), u.list());

    // Adding the deleted name again shows that the check for duplicates has forgotten it too.
    u.add(QStringLiteral("B"), QStringLiteral("x"));
    QCOMPARE(u.prompt.texts(), QStringList{kAdded});
    QCOMPARE(u.inFile(), (QStringList{"A", "C", "B"}));
}

// The first account cannot be deleted: the click changes nothing and no prompt appears.
void TestUsersPanel::deleteFirstKeepsEveryone()
{
    Users u({"A", "B", "C"});
    const QByteArray before = u.dir.read(app::kLoginFile);
    u.remove(0);
    QVERIFY(u.prompt.calls.isEmpty());
    QCOMPARE(u.dir.read(app::kLoginFile), before);
    QCOMPARE(u.listed(), (QStringList{"A", "B", "C"}));
}

void TestUsersPanel::deleteWithoutSelection()
{
    Users u({"A", "B"});
    const QByteArray before = u.dir.read(app::kLoginFile);
    u.remove(-1);
    QCOMPARE(u.prompt.calls.size(), 1);
    QCOMPARE(u.prompt.calls.at(0).title, QStringLiteral("系统提示"));
    QCOMPARE(u.prompt.calls.at(0).text, QStringLiteral("请您选择您要删除的用户名！"));
    QCOMPARE(u.prompt.calls.at(0).icon, kit::PromptIcon::Warning);
    QCOMPARE(u.dir.read(app::kLoginFile), before);
    QCOMPARE(u.listed(), (QStringList{"A", "B"}));
    // After the warning the focus is on the list, where the user can make the missing choice.
    QCOMPARE(u.window->focusWidget(), u.list());
}

// Deleting the logged-in account does not end the session: it leaves the file, but CurrentUser
// keeps the name. Row 1 is used because the first row is never deleted.
void TestUsersPanel::deleteLoggedInUser()
{
    Users u({"A", "me", "C"});
    u.users.CurrentUser = QStringLiteral("me");
    u.remove(1);
    QCOMPARE(u.inFile(), (QStringList{"A", "C"}));
    QCOMPARE(u.users.CurrentUser, QStringLiteral("me"));
}

void TestUsersPanel::deleteWhenFileCannotBeReplaced()
{
    Users u({"A", "B"});
    // QSaveFile writes beside the file: a folder in login.set's place makes the rename fail.
    QFile::remove(u.dir.file(app::kLoginFile));
    QVERIFY(u.dir.blockWith(app::kLoginFile));
    u.remove(1);
    QCOMPARE(u.prompt.texts(), QStringList{QStringLiteral("用户文件login.set无法写入，用户未删除，请检查后再操作")});
    // The file has to be replaced before the list and table change; otherwise B would be gone from
    // the window while the deletion was reported as failed.
    QCOMPARE(u.listed(), (QStringList{"A", "B"}));
    QCOMPARE(u.inTable(), (QStringList{"A", "B"}));
}

// Real widgets need a full QApplication, so a guiless main would not do here.
QTEST_MAIN(TestUsersPanel)
#include "tst_userspanel.moc"
