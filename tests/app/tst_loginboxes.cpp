// SPDX-License-Identifier: GPL-3.0-or-later
// frmLogin as the program runs it (app::startProgram, QApplication::exec), with the real
// message boxes, closed by the test the way an operator closes them. After every refusal of a
// login and every failed start-up of the main window the login window is still there, and once
// the cause is put right a good login opens frmMain; the program ends only when frmMain closes.
//
// It runs offscreen and, through xvfb-run, on a real X server without a window manager: the two
// differ in which window is active, and a box that took the active window as its parent had
// none there. QT6400_EXPECT_PLATFORM names the platform the run must be on.
#include "accounts/accountfile.h"
#include "app/loginwindow.h"
#include "app/mainwindow.h"
#include "app/program.h"
#include "mscomm/waitms.h"
#include "ptypair.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

enum class Refusal {
    EmptyName, WrongPassword, NameInCapitals, UnwritableStartLogin,
    NoModSet, NoCommSet, BaudBeyond16Bits, ModSetValueBeyond16Bits, UnreadableModSet
};

const QString kErrorTitle = QStringLiteral("系统出错提示");
const QString kLoginFailure = QStringLiteral(" 登录失败，请检查您是否有此权限或与系统管理员联系！");
const QByteArray kCommSet = "1,19200\r\n";
const QByteArray kModSet = "10,1,16,2\r\n";

struct Seen {
    QString title;
    QString text;
    QWidget *parent = nullptr;
    bool loginShownAfter = false;
};

} // namespace

Q_DECLARE_METATYPE(Refusal)

// Runs one operator's session inside the program's own event loop. A short repeating timer
// answers the message box in front (QApplication::activeModalWidget()); the steps run one after
// the other, each once the one before has come to rest.
class Session : public QObject {
public:
    struct Step {
        std::function<void()> act;
        std::function<bool()> done;
    };

    explicit Session(QList<Step> steps) : steps_(std::move(steps))
    {
        connect(&tick_, &QTimer::timeout, this, &Session::onTick);
        tick_.start(20);
    }

    // The window whose being shown after each box is noted.
    std::function<QWidget *()> loginWindow;
    QList<Seen> seen;
    int stepsDone = 0;
    bool closeByTitleBar = false; // the next box is closed like its title bar's X, not by OK

private:
    void onTick()
    {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            seen.append({box->windowTitle(), box->text(), box->parentWidget(), false});
            if (closeByTitleBar)
                box->close();
            else
                box->button(QMessageBox::Ok)->click();
            closeByTitleBar = !closeByTitleBar;
            return;
        }
        if (!seen.isEmpty() && !seen.last().loginShownAfter && loginWindow && loginWindow())
            seen.last().loginShownAfter = loginWindow()->isVisible();
        if (running_ || stepsDone >= steps_.size())
            return;
        if (started_ && !steps_.at(stepsDone).done())
            return;
        if (started_) {
            ++stepsDone;
            started_ = false;
            if (stepsDone >= steps_.size())
                return;
        }
        started_ = true;
        running_ = true;
        // From the event loop, not from here: an action that shows a box waits in it while
        // this timer goes on answering.
        QTimer::singleShot(0, this, [this] {
            steps_.at(stepsDone).act();
            running_ = false;
        });
    }

    QList<Step> steps_;
    QTimer tick_;
    bool started_ = false;
    bool running_ = false;
};

class TestLoginBoxes : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void loginWindowStaysAfterEveryRefusal_data();
    void loginWindowStaysAfterEveryRefusal();
    void mainWindowBoxesBelongToIt();

private:
    QTemporaryDir config_;
};

void TestLoginBoxes::initTestCase()
{
    const QByteArray expected = qgetenv("QT6400_EXPECT_PLATFORM");
    if (!expected.isEmpty())
        QCOMPARE(QGuiApplication::platformName(), QString::fromLatin1(expected));
    QVERIFY(config_.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_.path()));
}

void TestLoginBoxes::init()
{
    // The previous row ended the program by closing frmMain.
    rtu::setQuitting(false);
}

void TestLoginBoxes::loginWindowStaysAfterEveryRefusal_data()
{
    QTest::addColumn<Refusal>("refusal");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty user name") << Refusal::EmptyName << kErrorTitle << QStringLiteral("用户名不能为空!");
    QTest::newRow("wrong password") << Refusal::WrongPassword << kErrorTitle << QStringLiteral("用户名或密码错误!");
    QTest::newRow("user name in capitals") << Refusal::NameInCapitals << kErrorTitle << QStringLiteral("用户名或密码错误!");
    QTest::newRow("startlogin.set cannot be written, Check1 ticked")
        << Refusal::UnwritableStartLogin << QStringLiteral("提示") << kLoginFailure;
    QTest::newRow("ModSet.set missing") << Refusal::NoModSet << QStringLiteral("提示") << kLoginFailure;
    QTest::newRow("comm.set missing") << Refusal::NoCommSet << QStringLiteral("提示") << kLoginFailure;
    QTest::newRow("baud in comm.set beyond 16 bits") << Refusal::BaudBeyond16Bits << QStringLiteral("提示") << kLoginFailure;
    QTest::newRow("value in ModSet.set beyond 16 bits")
        << Refusal::ModSetValueBeyond16Bits << QStringLiteral("提示") << kLoginFailure;
    QTest::newRow("ModSet.set unreadable") << Refusal::UnreadableModSet << QStringLiteral("提示") << kLoginFailure;
}

void TestLoginBoxes::loginWindowStaysAfterEveryRefusal()
{
    QFETCH(Refusal, refusal);
    QFETCH(QString, title);
    QFETCH(QString, message);

    QTemporaryDir dir;
    testsupport::PtyPair pty;
    QVERIFY(dir.isValid() && pty.isValid());
    const QDir folder(dir.path());
    const auto write = [&](const QString &name, const QByteArray &bytes) {
        QFile file(folder.filePath(name));
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    QVERIFY(write(QStringLiteral("comm.set"), kCommSet));
    QVERIFY(write(QStringLiteral("ModSet.set"), kModSet));
    QVERIFY(write(QStringLiteral("ports.set"), "1," + pty.slavePath().toLocal8Bit() + "\r\n"));

    QString name = QStringLiteral("pelur");
    QString password = QStringLiteral("pelur");
    bool remember = false;
    std::function<void()> breakAfterStart = [] {};
    std::function<void()> putRight = [] {};
    switch (refusal) {
    case Refusal::EmptyName:
        name.clear();
        putRight = [&] { name = QStringLiteral("pelur"); };
        break;
    case Refusal::WrongPassword:
        password = QStringLiteral("pelux");
        putRight = [&] { password = QStringLiteral("pelur"); };
        break;
    case Refusal::NameInCapitals:
        name = QStringLiteral("PELUR");
        putRight = [&] { name = QStringLiteral("pelur"); };
        break;
    case Refusal::UnwritableStartLogin:
        // Once the window has read it, a folder takes the file's place: root may write any file.
        remember = true;
        breakAfterStart = [&] {
            QFile::remove(folder.filePath(QStringLiteral("startlogin.set")));
            folder.mkpath(QStringLiteral("startlogin.set"));
        };
        putRight = [&] { folder.rmdir(QStringLiteral("startlogin.set")); };
        break;
    case Refusal::NoModSet:
        QVERIFY(QFile::remove(folder.filePath(QStringLiteral("ModSet.set"))));
        putRight = [&] { write(QStringLiteral("ModSet.set"), kModSet); };
        break;
    case Refusal::NoCommSet:
        QVERIFY(QFile::remove(folder.filePath(QStringLiteral("comm.set"))));
        putRight = [&] { write(QStringLiteral("comm.set"), kCommSet); };
        break;
    case Refusal::BaudBeyond16Bits:
        QVERIFY(write(QStringLiteral("comm.set"), "1,115200\r\n"));
        putRight = [&] { write(QStringLiteral("comm.set"), kCommSet); };
        break;
    case Refusal::ModSetValueBeyond16Bits:
        QVERIFY(write(QStringLiteral("ModSet.set"), "10,1,16,40000\r\n"));
        putRight = [&] { write(QStringLiteral("ModSet.set"), kModSet); };
        break;
    case Refusal::UnreadableModSet:
        QVERIFY(QFile::remove(folder.filePath(QStringLiteral("ModSet.set"))));
        QVERIFY(folder.mkpath(QStringLiteral("ModSet.set")));
        putRight = [&] {
            folder.rmdir(QStringLiteral("ModSet.set"));
            write(QStringLiteral("ModSet.set"), kModSet);
        };
        break;
    }

    app::UserTable users;
    std::unique_ptr<app::LoginWindow> login;
    const auto control = [&](const char *objectName) {
        return login->findChild<QWidget *>(QString::fromLatin1(objectName));
    };
    const auto tryLogin = [&] {
        qobject_cast<QLineEdit *>(control("txtUserName"))->setText(name);
        qobject_cast<QLineEdit *>(control("txtPassword"))->setText(password);
        qobject_cast<QCheckBox *>(control("Check1"))->setChecked(remember);
        qobject_cast<QPushButton *>(control("cmdOK"))->click();
    };
    const auto restingOnLogin = [&] {
        return !QApplication::activeModalWidget() && login->isVisible() && !login->mainWindow();
    };
    QSignalSpy lastWindowClosed(qApp, &QGuiApplication::lastWindowClosed);
    int lastWindowClosedBeforeEnd = -1;

    Session session({
        {[&] {
             login = std::make_unique<app::LoginWindow>(dir.path(), users);
             app::startProgram(*login);
             breakAfterStart();
         },
         [&] { return login->isVisible(); }},
        {tryLogin, restingOnLogin},
        {tryLogin, restingOnLogin},
        {[&] {
             putRight();
             tryLogin();
         },
         [&] { return login->mainWindow() && login->mainWindow()->isVisible(); }},
        {[&] {
             lastWindowClosedBeforeEnd = int(lastWindowClosed.count());
             login->mainWindow()->close();
         },
         [] { return false; }},
    });
    session.loginWindow = [&]() -> QWidget * { return login.get(); };
    // Should the program hang in a box nobody answers, the row fails instead of the run.
    bool timedOut = false;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    connect(&watchdog, &QTimer::timeout, qApp, [&] {
        timedOut = true;
        QCoreApplication::quit();
    });
    watchdog.start(20000);

    QCoreApplication::exec();

    QVERIFY(!timedOut);
    // The program ended at frmMain's close and nowhere before it.
    QCOMPARE(session.stepsDone, 4);
    QCOMPARE(lastWindowClosedBeforeEnd, 0);
    QVERIFY(login->isHidden());
    QCOMPARE(users.CurrentUser, QStringLiteral("pelur"));

    QCOMPARE(session.seen.size(), 2);
    for (const Seen &box : session.seen) {
        QCOMPARE(box.title, title);
        QCOMPARE(box.text, message);
        QCOMPARE(box.parent, static_cast<QWidget *>(login.get()));
        QVERIFY(box.loginShownAfter);
    }
}

// The module-settings and users frames ask over frmMain, whichever window holds the focus.
void TestLoginBoxes::mainWindowBoxesBelongToIt()
{
    QTemporaryDir dir;
    testsupport::PtyPair pty;
    QVERIFY(dir.isValid() && pty.isValid());
    const QDir folder(dir.path());
    for (const auto &[name, bytes] : {std::pair{"comm.set", kCommSet}, std::pair{"ModSet.set", kModSet},
                                      std::pair{"ports.set", "1," + pty.slavePath().toLocal8Bit() + "\r\n"}}) {
        QFile file(folder.filePath(QString::fromLatin1(name)));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    }
    app::UserTable users;
    std::unique_ptr<app::MainWindow> window;
    const auto click = [&](const char *box, const QString &text, const char *button) {
        window->findChild<QLineEdit *>(QString::fromLatin1(box))->setText(text);
        window->findChild<QPushButton *>(QString::fromLatin1(button))->click();
    };
    const auto resting = [] { return !QApplication::activeModalWidget(); };
    Session session({
        {[&] {
             window = std::make_unique<app::MainWindow>(dir.path(), users);
             QVERIFY(window->startUp());
             window->show();
         },
         [&] { return window->isVisible(); }},
        {[&] { click("txtChnnelNum", QStringLiteral("0"), "cmdSaveSet"); }, resting},
        {[&] { click("txtAddUser", QString(), "cmdAddUser"); }, resting},
        {[&] { window->close(); }, [] { return false; }},
    });
    session.loginWindow = [&]() -> QWidget * { return window.get(); };
    QTimer watchdog;
    watchdog.setSingleShot(true);
    connect(&watchdog, &QTimer::timeout, qApp, &QCoreApplication::quit);
    watchdog.start(20000);

    QCoreApplication::exec();

    QVERIFY(watchdog.isActive());
    QCOMPARE(session.stepsDone, 3);
    QCOMPARE(session.seen.size(), 2);
    QCOMPARE(session.seen.at(0).text, QStringLiteral("模块通道数最大为1，最大为10，请检查后再保存"));
    QCOMPARE(session.seen.at(1).text, QStringLiteral("用户名不能为空，请输入正确的用户名！"));
    for (const Seen &box : session.seen) {
        QCOMPARE(box.parent, static_cast<QWidget *>(window.get()));
        QVERIFY(box.loginShownAfter);
    }
}

QTEST_MAIN(TestLoginBoxes)
#include "tst_loginboxes.moc"
