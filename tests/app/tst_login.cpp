// SPDX-License-Identifier: GPL-3.0-or-later
// frmLogin on real account and settings files in a temporary program folder, with the key of
// the remembered login in a temporary config folder and message boxes answered by the test.
#include "accounts/accountfile.h"
#include "app/loginwindow.h"
#include "app/mainwindow.h"
#include "accounts/passwordhash.h"
#include "accounts/secretprotector.h"
#include "programdir.h"
#include "ptypair.h"
#include "recordingprompt.h"
#include "scripteddialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using testsupport::PromptCall;

namespace {

// The leading space belongs to the expected text, because the tests compare the whole string.
const QString kLoginFailure = QStringLiteral(" 登录失败，请检查您是否有此权限或与系统管理员联系！");
const QString kWrongLogin = QStringLiteral("用户名或密码错误!");

// Gives the bytes of one record, so results can be joined with + to make a whole account file. The
// call to value() presumes a pair that can be stored, so keep quotes out of both arguments.
QByteArray record(const QString &name, const QString &field)
{
    return app::formatAccountRecord({name, field}).value();
}

} // namespace

// One program folder with working settings files; the login window is made when a test asks.
struct LoginSetup {
    // The body runs once every member is constructed, so pty already has a slave path although it
    // is declared after dir.
    LoginSetup() { dir.writeDefaults(1, pty.slavePath()); }

    // The window is built at the first call and kept. Building it reads the account files, so a
    // test must write them before it calls this or userName(), password(), check1() or
    // loginWith(), which all come through here.
    app::LoginWindow &window()
    {
        if (!login) {
            login = std::make_unique<app::LoginWindow>(dir.path(), prompt, users);
            // The main window gets the same folder, prompt and user table as the login window, so
            // its effects show up in this setup. The lambda holds this, so a LoginSetup has to
            // stay where it was made.
            login->setMainWindowFactory([this] {
                return std::make_unique<app::MainWindow>(dir.path(), prompt, users,
                                                         new testsupport::ScriptedDialog);
            });
        }
        return *login;
    }
    template <class T> T *named(const QString &name) { return window().findChild<T *>(name); }
    QLineEdit *userName() { return named<QLineEdit>(QStringLiteral("txtUserName")); }
    QLineEdit *password() { return named<QLineEdit>(QStringLiteral("txtPassword")); }
    QCheckBox *check1() { return named<QCheckBox>(QStringLiteral("Check1")); }
    void type(const QString &name, const QString &pass)
    {
        userName()->setText(name);
        password()->setText(pass);
    }
    // Logs in the way an operator does, by filling the boxes and clicking cmdOK. The result only
    // says whether a main window exists, so after one good login on the same setup it can no
    // longer show a refusal.
    bool loginWith(const QString &name, const QString &pass, bool remember = false)
    {
        type(name, pass);
        check1()->setChecked(remember);
        named<QPushButton>(QStringLiteral("cmdOK"))->click();
        return window().mainWindow() != nullptr;
    }
    QList<app::AccountRecord> remembered() const
    {
        return app::readAccountFile(dir.file(app::kStartLoginFile), 1000).records;
    }

    // Members are destroyed in reverse order, so login has to stay last: the window writes to
    // prompt and users, and both must outlive it.
    testsupport::ProgramDir dir;
    testsupport::PtyPair pty;
    testsupport::RecordingPrompt prompt;
    app::UserTable users;
    std::unique_ptr<app::LoginWindow> login;
};

// Each test works on its own LoginSetup, so files and user tables don't carry over. What the tests
// share is config_, and with it the key for remembered passwords.
class TestLogin : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void windowLooks();
    void firstStartWithoutAccountFiles();
    void rememberedLoginFillsBoxes_data();
    void rememberedLoginFillsBoxes();
    void tickedCheck1RemembersEveryMatchingSlot();
    void untickedCheck1LeavesFileAlone();
    void refusedLogins_data();
    void refusedLogins();
    void clearFormAndEmptyPasswordAccounts();
    void unwritableStartLoginFailsOnlyWhenTicked();
    void unstorableNameIsNotRemembered();
    void passwordWithQuoteIsRememberedSealed();
    void failedStartUpIsRetriedAtEveryLogin_data();
    void failedStartUpIsRetriedAtEveryLogin();
    void unreadableAccountFilesAtStart();
    void enterKey();
    void cancelAndCloseEndTheWindow();

private:
    // Lives as long as the test object, so a password sealed by one SodiumSecretProtector can be
    // opened by another one made later in the run.
    QTemporaryDir config_;
};

// Qt Test runs this once before the other slots, so the variable is set before any protector looks
// for its key. QSignalSpy can record a signal argument only if its type is known to the meta-type
// system, hence the registration.
void TestLogin::initTestCase()
{
    QVERIFY(config_.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_.path()));
    qRegisterMetaType<app::MainWindow *>();
}

void TestLogin::windowLooks()
{
    LoginSetup s;
    app::LoginWindow &w = s.window();
    QCOMPARE(w.objectName(), QStringLiteral("frmLogin"));
    QCOMPARE(w.windowTitle(), QStringLiteral("登录"));
    QCOMPARE(w.size(), QSize(417, 237));
    // Equal minimum and maximum sizes mean that the operator cannot resize the window.
    QCOMPARE(w.minimumSize(), w.maximumSize());
    QVERIFY(!(w.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    // A dialog, not a tool window: one that keeps the program running while it is up.
    QCOMPARE(w.windowType(), Qt::Dialog);
    QVERIFY(w.testAttribute(Qt::WA_QuitOnClose));
    const QList<std::pair<const char *, QString>> captions{
        {"Label1", QStringLiteral("QT6400多通道温度采集仪工具软件")},
        {"lblLabels(0)", QStringLiteral("用户名(&U):")},
        {"lblLabels(1)", QStringLiteral("密  码(&P):")}};
    for (const auto &[name, text] : captions)
        QCOMPARE(s.named<QLabel>(QString::fromLatin1(name))->text(), text);
    QCOMPARE(s.named<QLabel>(QStringLiteral("Label1"))->font().pointSize(), 15);
    QCOMPARE(s.password()->echoMode(), QLineEdit::Password);
    // Three typed characters must show as three stars. The earlier content of the box is put back
    // afterwards.
    const QString typed = s.password()->text();
    s.password()->setText(QStringLiteral("abc"));
    QCOMPARE(s.password()->displayText(), QStringLiteral("***"));
    s.password()->setText(typed);
    QCOMPARE(s.check1()->text(), QStringLiteral("记住用户名和密码"));
    QVERIFY(!s.check1()->isChecked());
    // QDialog makes its push buttons auto-default unless told otherwise, and Enter would then
    // click one of them. enterKey() relies on both properties being off.
    for (const char *name : {"cmdOK", "cmdCancel"}) {
        auto *button = s.named<QPushButton>(QString::fromLatin1(name));
        QVERIFY(!button->autoDefault());
        QVERIFY(!button->isDefault());
    }
    QCOMPARE(s.named<QPushButton>(QStringLiteral("cmdOK"))->text(), QStringLiteral("确定"));
    QCOMPARE(s.named<QPushButton>(QStringLiteral("cmdCancel"))->text(), QStringLiteral("取消"));
}

void TestLogin::firstStartWithoutAccountFiles()
{
    LoginSetup s;
    // Building the window is enough to create both account files. Their absence is a normal first
    // start, so no box may appear.
    s.window();
    QVERIFY(s.prompt.calls.isEmpty());
    const auto users = app::readAccountFile(s.dir.file(app::kLoginFile)).records;
    QCOMPARE(users.size(), 1);
    QCOMPARE(users.at(0).name, QStringLiteral("pelur"));
    QVERIFY(app::isStoredForm(users.at(0).field));
    // These are the same bytes as in the twoEmptyFields row further down: one record with nothing
    // in either field, which leaves both boxes empty.
    QCOMPARE(s.dir.read(app::kStartLoginFile), QByteArray::fromHex("22222C22220D0A"));
    QCOMPARE(s.userName()->text(), QString());
    QCOMPARE(s.password()->text(), QString());
    QCOMPARE(s.users.UserCount, qint16(1));

    // A spy counts only what is emitted after it is made, so it must exist before the login.
    QSignalSpy loggedIn(&s.window(), &app::LoginWindow::loggedIn);
    QVERIFY(s.loginWith(QStringLiteral("pelur"), QStringLiteral("pelur")));
    QCOMPARE(s.prompt.texts(), QStringList());
    QCOMPARE(loggedIn.count(), 1);
    QCOMPARE(s.users.CurrentUser, QStringLiteral("pelur"));
    QVERIFY(s.window().mainWindow()->isVisible());
    QVERIFY(!s.window().isVisible());
    QCOMPARE(s.window().result(), int(QDialog::Accepted));
}

void TestLogin::rememberedLoginFillsBoxes_data()
{
    QTest::addColumn<QByteArray>("startLogin");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    // Uses the key in the shared config folder, which the window under test also uses, so the
    // window can open what is sealed here.
    app::SodiumSecretProtector mine;
    QTemporaryDir otherKey;
    const QString sealed = mine.protect(QStringLiteral("s3cret")).value();
    // Sealed with a key from another folder, so the window's own key cannot open it.
    const QString foreign = app::SodiumSecretProtector(otherKey.path()).protect(QStringLiteral("x")).value();
    QTest::newRow("lastOfSeveralWins")
        << record("a", mine.protect("1").value()) + record("b", "") + record("c", sealed)
        << "c" << "s3cret";
    // A field that is not in sealed form goes into the password box as it stands, here "plain".
    QTest::newRow("clearFormFieldReadsUnchanged") << record("a", "x") + record("b", "plain") << "b" << "plain";
    QTest::newRow("twoEmptyFields") << QByteArray::fromHex("22222C22220D0A") << "" << "";
    QTest::newRow("noRecords") << QByteArray() << "" << "";
    QTest::newRow("otherUsersFieldGivesEmptyBox") << record("c", foreign) << "c" << "";
    // Without its last four characters the sealed text no longer opens. As with the foreign key,
    // the name is still filled in, the password stays empty and no box appears.
    QTest::newRow("damagedFieldGivesEmptyBox") << record("c", sealed.left(sealed.size() - 4)) << "c" << "";
}

void TestLogin::rememberedLoginFillsBoxes()
{
    QFETCH(QByteArray, startLogin);
    QFETCH(QString, name);
    QFETCH(QString, password);
    LoginSetup s;
    s.dir.write(app::kStartLoginFile, startLogin);
    s.window();
    QCOMPARE(s.userName()->text(), name);
    QCOMPARE(s.password()->text(), password);
    QVERIFY(s.prompt.calls.isEmpty());
    // Filling the boxes must not rewrite the file, not even when a field is in clear form or
    // cannot be opened.
    QCOMPARE(s.dir.read(app::kStartLoginFile), startLogin);
}

void TestLogin::tickedCheck1RemembersEveryMatchingSlot()
{
    LoginSetup s;
    const QString stored = app::hashPassword(QStringLiteral("pw")).value();
    // Slots one and three both match "a" with "pw", one by hash and one in clear form, while slot
    // two has the right password under another name. Two matches added to the one old record give
    // the three expected below.
    s.dir.write(app::kLoginFile, record("a", stored) + record("b", "pw") + record("a", "pw"));
    s.dir.write(app::kStartLoginFile, record("old", "x"));
    QVERIFY(s.loginWith(QStringLiteral("a"), QStringLiteral("pw"), true));
    const auto remembered = s.remembered();
    QCOMPARE(remembered.size(), 3);
    QCOMPARE(remembered.at(0), (app::AccountRecord{"old", "x"}));
    app::SodiumSecretProtector protector;
    // Index 0 is the old record, so the new ones stand at 1 and 2. Both must be sealed, even the
    // one whose account keeps its password in clear form.
    for (int k : {1, 2}) {
        QCOMPARE(remembered.at(k).name, QStringLiteral("a"));
        QVERIFY(remembered.at(k).field.startsWith(QStringLiteral("sbx1:")));
        QCOMPARE(protector.unprotect(remembered.at(k).field), std::optional<QString>(QStringLiteral("pw")));
    }
    // The next start shows the newest record.
    LoginSetup again;
    again.dir.write(app::kStartLoginFile, s.dir.read(app::kStartLoginFile));
    again.window();
    QCOMPARE(again.userName()->text(), QStringLiteral("a"));
    QCOMPARE(again.password()->text(), QStringLiteral("pw"));
}

void TestLogin::untickedCheck1LeavesFileAlone()
{
    LoginSetup s;
    s.dir.write(app::kStartLoginFile, record("pelur", "pelur"));
    s.window();
    QCOMPARE(s.userName()->text(), QStringLiteral("pelur"));
    QVERIFY(s.loginWith(QStringLiteral("pelur"), QStringLiteral("pelur")));
    // The comparison is byte for byte: a good login without the tick neither adds a record nor
    // seals the clear-form one already there.
    QCOMPARE(s.dir.read(app::kStartLoginFile), record("pelur", "pelur"));
}

void TestLogin::refusedLogins_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("message");
    const QString title = QStringLiteral("系统出错提示");
    QTest::newRow("emptyName") << "" << "pelur" << title << QStringLiteral("用户名不能为空!");
    QTest::newRow("wrongPassword") << "pelur" << "nope" << title << kWrongLogin;
    QTest::newRow("nameInCapitals") << "PELUR" << "pelur" << title << kWrongLogin;
    QTest::newRow("nameWithTrailingSpace") << "pelur " << "pelur" << title << kWrongLogin;
    // "bpass" is the password of account b, so this row fails if name and password are looked up
    // separately instead of in the same record.
    QTest::newRow("anotherAccountsPassword") << "pelur" << "bpass" << title << kWrongLogin;
    QTest::newRow("unknownName") << "nobody" << "" << title << kWrongLogin;
}

void TestLogin::refusedLogins()
{
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(QString, title);
    QFETCH(QString, message);
    LoginSetup s;
    s.dir.write(app::kLoginFile, record("pelur", app::hashPassword("pelur").value()) + record("b", "bpass"));
    // A leftover name is planted so that the check below proves a refusal empties CurrentUser,
    // whichever row is running.
    s.users.CurrentUser = QStringLiteral("stale");
    // Check1 is ticked on purpose. The file holds one empty record from the first start, and a
    // count still at 1 shows that a refused login is not remembered.
    QVERIFY(!s.loginWith(name, password, true));
    QCOMPARE(s.prompt.calls.size(), 1);
    QCOMPARE(s.prompt.calls.at(0).title, title);
    QCOMPARE(s.prompt.calls.at(0).text, message);
    QCOMPARE(s.prompt.calls.at(0).icon, kit::PromptIcon::Warning);
    QCOMPARE(s.users.CurrentUser, QString());
    QCOMPARE(s.userName()->text(), name);
    QCOMPARE(s.password()->text(), password);
    QCOMPARE(s.remembered().size(), 1);
}

void TestLogin::clearFormAndEmptyPasswordAccounts()
{
    LoginSetup s;
    s.dir.write(app::kLoginFile, record("pelur", "pelur") + record("guest", app::hashPassword("").value()));
    QVERIFY(s.loginWith(QStringLiteral("pelur"), QStringLiteral("pelur")));
    // A second setup is needed because s already has a main window, so loginWith() on it would
    // return true whatever was typed.
    LoginSetup t;
    t.dir.write(app::kLoginFile, s.dir.read(app::kLoginFile));
    // The stored password is empty, and a single space must not pass for it: the typed text is
    // compared untrimmed.
    QVERIFY(!t.loginWith(QStringLiteral("guest"), QStringLiteral(" ")));
    QVERIFY(t.loginWith(QStringLiteral("guest"), QString()));
    QCOMPARE(t.users.CurrentUser, QStringLiteral("guest"));
}

void TestLogin::unwritableStartLoginFailsOnlyWhenTicked()
{
    LoginSetup s;
    QVERIFY(s.dir.blockWith(app::kStartLoginFile));
    s.window();
    s.prompt.calls.clear(); // the folder in its place cannot be read either
    QVERIFY(!s.loginWith(QStringLiteral("pelur"), QStringLiteral("pelur"), true));
    QCOMPARE(s.prompt.calls.size(), 1);
    QCOMPARE(s.prompt.calls.at(0).title, QStringLiteral("提示"));
    QCOMPARE(s.prompt.calls.at(0).text, kLoginFailure);
    QCOMPARE(s.prompt.calls.at(0).icon, kit::PromptIcon::Warning);
    QVERIFY(!s.window().mainWindow());
    // The same name and password now pass, because without the tick the blocked file is not
    // written. The box count stays at 1.
    QVERIFY(s.loginWith(QStringLiteral("pelur"), QStringLiteral("pelur"), false));
    QCOMPARE(s.prompt.calls.size(), 1);
}

void TestLogin::unstorableNameIsNotRemembered()
{
    LoginSetup s;
    // The reader never gives such a name; a table that holds one all the same is not trusted.
    s.window();
    // Building the window fills the user table from login.set, so the table is replaced only after
    // that. The other way round, this entry would be lost.
    app::fillUserTable(s.users, {{"a\"b", "pw"}});
    // Name and password match the table, yet the login as a whole is refused, not just the
    // remembering. The file keeps its first-start content.
    QVERIFY(!s.loginWith(QStringLiteral("a\"b"), QStringLiteral("pw"), true));
    QCOMPARE(s.prompt.texts(), QStringList{QStringLiteral("用户名中不能含有双引号或换行，请检查后再操作")});
    QCOMPARE(s.dir.read(app::kStartLoginFile), QByteArray::fromHex("22222C22220D0A"));
}

void TestLogin::passwordWithQuoteIsRememberedSealed()
{
    // A quote cannot stand in a record, but the remembered password is sealed and never holds one.
    LoginSetup s;
    const QString password = QStringLiteral("a\"b");
    s.dir.write(app::kLoginFile, record("pelur", app::hashPassword(password).value()));
    QVERIFY(s.loginWith(QStringLiteral("pelur"), password, true));
    QCOMPARE(s.prompt.texts(), QStringList());
    // One record is the empty one from the first start, the other is the login just remembered.
    QCOMPARE(s.remembered().size(), 2);
    LoginSetup again;
    again.dir.write(app::kStartLoginFile, s.dir.read(app::kStartLoginFile));
    again.window();
    QCOMPARE(again.password()->text(), password);
}

void TestLogin::failedStartUpIsRetriedAtEveryLogin_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("content");
    // Empty content tells the test to leave the file removed instead of writing an empty one.
    QTest::newRow("commSetMissing") << "comm.set" << QByteArray();
    QTest::newRow("modSetMissing") << "ModSet.set" << QByteArray();
    // 40000 would fit an unsigned 16-bit number, whose top is 65535, but not a signed one, which
    // ends at 32767. The row therefore holds only with the signed limit.
    QTest::newRow("commSetPortAbove16Bits") << "comm.set" << QByteArray("40000,9600\r\n");
    QTest::newRow("modSetValueAbove16Bits") << "ModSet.set" << QByteArray("1,1,2,99999\r\n");
}

void TestLogin::failedStartUpIsRetriedAtEveryLogin()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, content);
    LoginSetup s;
    // The working content is kept so that the cause can be put right after the failed attempts.
    const QByteArray good = s.dir.read(file);
    QFile::remove(s.dir.file(file));
    if (!content.isEmpty())
        s.dir.write(file, content);
    // Two rounds show that a failure leaves no half-made main window behind: each attempt tries
    // again and adds exactly one box, so the count goes from 1 to 2.
    for (int attempt = 0; attempt < 2; ++attempt) {
        QVERIFY(!s.loginWith(QStringLiteral("pelur"), QStringLiteral("pelur")));
        QCOMPARE(s.prompt.texts().size(), attempt + 1);
        QCOMPARE(s.prompt.calls.last().text, kLoginFailure);
        QCOMPARE(s.prompt.calls.last().title, QStringLiteral("提示"));
    }
    // The name is set although no main window came up, because the login check passed and only the
    // start-up after it failed.
    QCOMPARE(s.users.CurrentUser, QStringLiteral("pelur"));
    s.dir.write(file, good);
    QVERIFY(s.loginWith(QStringLiteral("pelur"), QStringLiteral("pelur")));
    QCOMPARE(s.prompt.texts().size(), 2);
}

void TestLogin::unreadableAccountFilesAtStart()
{
    LoginSetup s;
    QVERIFY(s.dir.blockWith(app::kLoginFile));
    s.window();
    QCOMPARE(s.prompt.texts(), QStringList{QStringLiteral("用户文件login.set无法读取，请检查后再操作")});
    // With no accounts read the table is empty, so even the name and password of a first start are
    // refused below as a wrong login.
    QCOMPARE(s.users.UserCount, qint16(0));
    // The window stays usable: it answers a login check.
    QVERIFY(!s.loginWith(QStringLiteral("pelur"), QStringLiteral("pelur")));
    QCOMPARE(s.prompt.calls.last().text, kWrongLogin);
}

void TestLogin::enterKey()
{
    LoginSetup s;
    app::LoginWindow &w = s.window();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The password is wrong on purpose: if a key press started a login where it should not, a
    // message box would be recorded.
    s.type(QStringLiteral("pelur"), QStringLiteral("wrong"));

    s.userName()->setFocus();
    // Enter in the name box only moves the focus to the password box. It does not try to log in.
    QTest::keyClick(s.userName(), Qt::Key_Return);
    QCOMPARE(w.focusWidget(), s.password());
    QVERIFY(s.prompt.calls.isEmpty());

    // Enter on a button or the check box does nothing: the buttons are no default buttons.
    for (const QString name : {"cmdOK", "cmdCancel", "Check1"}) {
        auto *widget = s.named<QWidget>(name);
        widget->setFocus();
        QTest::keyClick(widget, Qt::Key_Return);
    }
    QVERIFY(s.prompt.calls.isEmpty());
    QVERIFY(w.isVisible());

    // In the password box Enter does try to log in, and the wrong password typed above now brings
    // the first box.
    QTest::keyClick(s.password(), Qt::Key_Return);
    QCOMPARE(s.prompt.texts(), QStringList{kWrongLogin});

    s.password()->setText(QStringLiteral("pelur"));
    // With no focused child the key goes to the window itself, which must also log in. Key_Enter
    // is the keypad key, Key_Return the main one, so both are covered.
    w.focusWidget()->clearFocus();
    QCOMPARE(w.focusWidget(), nullptr);
    QTest::keyClick(&w, Qt::Key_Enter);
    QVERIFY(w.mainWindow());
    QVERIFY(!w.isVisible());
}

void TestLogin::cancelAndCloseEndTheWindow()
{
    LoginSetup s;
    app::LoginWindow &w = s.window();
    w.show();
    QSignalSpy rejected(&w, &QDialog::rejected);
    // QDialog normally rejects on Escape. This window must stay up and emit nothing, which the
    // count of 1 after cmdCancel confirms.
    QTest::keyClick(&w, Qt::Key_Escape);
    QVERIFY(w.isVisible());
    s.named<QPushButton>(QStringLiteral("cmdCancel"))->click();
    QCOMPARE(rejected.count(), 1);
    QVERIFY(!w.isVisible());
    // Shown again because QDialog turns a close into a rejection only while it is visible. The
    // count then goes from 1 to 2.
    w.show();
    w.close();
    QCOMPARE(rejected.count(), 2);
    QVERIFY(!w.mainWindow());
}

// Supplies main() with a QApplication, which widgets need. The moc include after it is required
// because a class with Q_OBJECT is defined in this source file.
QTEST_MAIN(TestLogin)
#include "tst_login.moc"
