// SPDX-License-Identifier: GPL-3.0-or-later
// The tool as a technician uses it, from the login to closing the window, against qt6400-sim on
// pseudo-terminals. Module A answers at address 7 and sits behind port 1, module B at address 1
// behind port 2; both through stable links named in ports.set. The slots run in workflow order
// and share one session: each step starts where the one before it left the window.

#include "app/loginwindow.h"
#include "app/mainwindow.h"
#include "accounts/passwordhash.h"
#include "accounts/secretprotector.h"
#include "cputime.h"
#include "mscomm/formtimer.h"
#include "ports/portpanel.h"
#include "mscomm/waitms.h"
#include "programdir.h"
#include "ptypair.h"
#include "recordingprompt.h"
#include "scripteddialog.h"
#include "simprocess.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

using namespace testsupport;

namespace {

constexpr int Baud = 19200;
// Ten channels, default address 7, four sensors per channel, two modules.
const QByteArray ModSet = "10,7,4,2\r\n";
// A ten-channel read takes ten waits of 300 ms; allow for a slow sanitizer build.
constexpr int ReadTimeoutMs = 15000;
constexpr int LoopPeriodMs = 4000;

const char *const CloseChildVariable = "QT6400_E2E_CLOSE_DURING_READ";

QStringList simArgs(const QString &link, int address, const QString &serials, int seed)
{
    return {QStringLiteral("--link"), link, QStringLiteral("--address"), QString::number(address),
            QStringLiteral("--baud"), QString::number(Baud), QStringLiteral("--serials"), serials,
            QStringLiteral("--seed"), QString::number(seed)};
}

bool isReading(const QString &text)
{
    static const QRegularExpression reading(QStringLiteral("^-?\\d+\\.\\d\\d$"));
    return reading.match(text).hasMatch();
}

// Logs in with the first-run account; the login window opens the main window.
std::unique_ptr<app::LoginWindow> logIn(const QString &dir, kit::Prompt &prompt, app::UserTable &users,
                                        app::SecretProtector &protector, ScriptedDialog **dialog)
{
    auto login = std::make_unique<app::LoginWindow>(dir, prompt, users, &protector);
    login->setMainWindowFactory([&, dir] {
        *dialog = new ScriptedDialog;
        return std::make_unique<app::MainWindow>(dir, prompt, users, *dialog);
    });
    login->show();
    kit::control<QLineEdit>(login.get(), QStringLiteral("txtUserName"))->setText(app::defaultUserName());
    kit::control<QLineEdit>(login.get(), QStringLiteral("txtPassword"))->setText(app::defaultPassword());
    kit::control<QAbstractButton>(login.get(), QStringLiteral("cmdOK"))->click();
    return login;
}

} // namespace

class TestWorkflow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void logInOpensTheMainWindowOnThePortOfCommSet();
    void readTheAddressThroughTheWildcardThenChangeIt();
    void readOneChannelThenTenInTheLoop();
    void readSaveImportAndWriteSerialsToASecondModule();
    void pullTheAdapterDuringTheLoopThenPlugItBackIn();
    void closeTheWindowDuringATenChannelRead();

private:
    QWidget *form() const { return login_->mainWindow(); }
    QLineEdit *box(const QString &name) const { return kit::control<QLineEdit>(form(), name); }
    QLineEdit *indexed(const char *array, int k) const
    {
        return box(kit::indexedName(QString::fromLatin1(array), k));
    }
    void click(const char *name) const
    {
        kit::control<QAbstractButton>(form(), QString::fromLatin1(name))->click();
    }
    QString state() const
    {
        return kit::control<QPlainTextEdit>(form(), QStringLiteral("txtState"))->toPlainText();
    }
    QString serialListing() const
    {
        return kit::control<QPlainTextEdit>(form(), QStringLiteral("txtSn"))->toPlainText();
    }
    rtu::FormTimer *timer(const char *name) const
    {
        return kit::control<rtu::FormTimer>(form(), QString::fromLatin1(name));
    }
    rtu::SerialComm *port() const { return login_->mainWindow()->context().port; }
    QString frontImage() const;
    QStringList addressBoxes() const;
    bool groupRefreshed(int group, int boxes) const;

    ProgramDir dir_;
    QTemporaryDir keys_;
    QString linkA_;
    QString linkB_;
    std::unique_ptr<SimProcess> simA_;
    std::unique_ptr<SimProcess> simB_;
    RecordingPrompt prompt_;
    app::UserTable users_;
    std::unique_ptr<app::SodiumSecretProtector> protector_;
    ScriptedDialog *dialog_ = nullptr;
    std::unique_ptr<app::LoginWindow> login_;
    QString listingOfA_;
};

void TestWorkflow::initTestCase()
{
    QVERIFY(dir_.isValid());
    linkA_ = dir_.file(QStringLiteral("moduleA"));
    linkB_ = dir_.file(QStringLiteral("moduleB"));
    simA_ = std::make_unique<SimProcess>(simArgs(linkA_, 7, dir_.file(QStringLiteral("a.serials")), 11));
    simB_ = std::make_unique<SimProcess>(simArgs(linkB_, 1, dir_.file(QStringLiteral("b.serials")), 22));
    QVERIFY2(simA_->isRunning() && !simA_->devicePath().isEmpty(), qPrintable(simA_->errorOutput()));
    QVERIFY2(simB_->isRunning() && !simB_->devicePath().isEmpty(), qPrintable(simB_->errorOutput()));
    QVERIFY(dir_.write(QStringLiteral("comm.set"), "1," + QByteArray::number(Baud) + "\r\n"));
    QVERIFY(dir_.write(QStringLiteral("ModSet.set"), ModSet));
    QVERIFY(dir_.write(QStringLiteral("ports.set"),
                       "1," + linkA_.toLocal8Bit() + "\r\n2," + linkB_.toLocal8Bit() + "\r\n"));
    QVERIFY(QDir(dir_.path()).mkpath(QStringLiteral("txt")));
    protector_ = std::make_unique<app::SodiumSecretProtector>(keys_.path());
}

void TestWorkflow::cleanupTestCase()
{
    login_.reset();
    simA_.reset();
    simB_.reset();
}

QString TestWorkflow::frontImage() const
{
    const QStringList images = {QStringLiteral("imgConnected"), QStringLiteral("ImgYellow"),
                                QStringLiteral("imgNotConnected")};
    // raise() moves a widget to the end of its parent's children.
    const QObjectList siblings = kit::control<QWidget>(form(), images.first())->parentWidget()->children();
    for (qsizetype k = siblings.size() - 1; k >= 0; --k)
        if (images.contains(siblings[k]->objectName()))
            return siblings[k]->objectName();
    return {};
}

QStringList TestWorkflow::addressBoxes() const
{
    QStringList texts;
    for (const char *name : {"txtCurrentAdd", "txtStationID", "txtObjStationID", "txtSta"})
        texts << box(QString::fromLatin1(name))->text();
    return texts;
}

// The first boxes of a group hold readings in black, as only a decoded reply leaves them.
bool TestWorkflow::groupRefreshed(int group, int boxes) const
{
    const QString array = QStringLiteral("txtValue%1").arg(group);
    for (int k = 0; k < boxes; ++k) {
        QLineEdit *value = box(kit::indexedName(array, k));
        if (!isReading(value->text()) || kit::textColor(value) != QColor(Qt::black))
            return false;
    }
    return true;
}

void TestWorkflow::logInOpensTheMainWindowOnThePortOfCommSet()
{
    login_ = logIn(dir_.path(), prompt_, users_, *protector_, &dialog_);
    QVERIFY2(login_->mainWindow(), qPrintable(prompt_.texts().join(QLatin1Char('|'))));
    QVERIFY(login_->mainWindow()->isVisible());
    QVERIFY(!login_->isVisible());
    QVERIFY(prompt_.calls.isEmpty());
    QCOMPARE(port()->commPort(), 1);
    QVERIFY2(port()->portOpen(), qPrintable(port()->lastOpenError()));
    QCOMPARE(box(QStringLiteral("txtStationID"))->text(), QStringLiteral("7"));
}

void TestWorkflow::readTheAddressThroughTheWildcardThenChangeIt()
{
    QVERIFY(form());
    // The boxes start from the module settings; the read shows what the module says.
    for (const char *name : {"txtCurrentAdd", "txtStationID", "txtObjStationID", "txtSta"})
        box(QString::fromLatin1(name))->setText(QStringLiteral("0"));
    click("cmdReadAdd");
    QCOMPARE(box(QStringLiteral("txtCommand"))->text(), QStringLiteral("FA 25 02 00 00 01 99 FE "));
    QTRY_COMPARE(addressBoxes(), QStringList(4, QStringLiteral("7")));
    QCOMPARE(frontImage(), QStringLiteral("imgConnected"));

    indexed("txtSetID", 0)->setText(QStringLiteral("7"));
    indexed("txtSetID", 1)->setText(QStringLiteral("2"));
    click("cmdChangeID");
    QCOMPARE(box(QStringLiteral("txtCommand"))->text(), QStringLiteral("07 06 0B 00 00 02 0A 49 "));
    // The module echoes the request; the echo is only shown.
    QTRY_COMPARE(state(), QStringLiteral(" 07 06 0B 00 00 02 0A 49"));
    QCOMPARE(box(QStringLiteral("txtCurrentAdd"))->text(), QStringLiteral("7"));

    click("cmdReadAdd");
    QTRY_COMPARE(addressBoxes(), QStringList(4, QStringLiteral("2")));

    // A register read at the old address goes unanswered, one at the new address is answered.
    box(QStringLiteral("txtStationID"))->setText(QStringLiteral("7"));
    click("comDoOnce");
    QCOMPARE(state(), QString());
    box(QStringLiteral("txtStationID"))->setText(QStringLiteral("2"));
    click("comDoOnce");
    QTRY_VERIFY(state().startsWith(QStringLiteral(" 02 04 ")));
    QVERIFY(prompt_.calls.isEmpty());
}

void TestWorkflow::readOneChannelThenTenInTheLoop()
{
    QVERIFY(form());
    box(QStringLiteral("txtChannel"))->setText(QStringLiteral("1"));
    kit::paintGroupRed(form(), 1);
    click("comDoOnce");
    // Four registers: address, function, count, eight data bytes, CRC.
    QTRY_COMPARE(state().size(), 3 * 13);
    QVERIFY(groupRefreshed(1, 4));
    QCOMPARE(frontImage(), QStringLiteral("imgConnected"));

    for (int group = 1; group <= 6; ++group)
        kit::paintGroupRed(form(), group);
    // A period longer than a read's ten waits, so that no tick starts a read inside another.
    indexed("txtTimerSet", 1)->setText(QString::number(LoopPeriodMs));
    click("CmdReadDataCircle");
    QVERIFY(timer("Timer7")->isTicking());
    QTRY_VERIFY_WITH_TIMEOUT(groupRefreshed(6, 4), LoopPeriodMs + ReadTimeoutMs);
    for (int group = 1; group <= 5; ++group)
        QVERIFY2(groupRefreshed(group, 4), qPrintable(QString::number(group)));
    QTRY_COMPARE(box(QStringLiteral("txtChannel"))->text(), QStringLiteral("10"));

    // The address read of the settings tab stops the loop. Its reply is awaited before the next
    // request, as the operator waits to see it.
    box(QStringLiteral("txtCurrentAdd"))->clear();
    click("cmdReadAdd");
    QVERIFY(!timer("Timer7")->enabled());
    QVERIFY(!timer("Timer7")->isTicking());
    QTRY_COMPARE(box(QStringLiteral("txtCurrentAdd"))->text(), QStringLiteral("2"));
    QCOMPARE(box(QStringLiteral("txtCommand"))->text(), QStringLiteral("FA 25 02 00 00 01 99 FE "));
}

void TestWorkflow::readSaveImportAndWriteSerialsToASecondModule()
{
    QVERIFY(form());
    QCOMPARE(box(QStringLiteral("txtSta"))->text(), QStringLiteral("2"));
    box(QStringLiteral("txtChnId"))->setText(QStringLiteral("1"));
    box(QStringLiteral("TXTsensorID"))->setText(QStringLiteral("4"));
    click("cmdReadSensorID");
    QTRY_COMPARE(serialListing().split(QStringLiteral("\n"), Qt::SkipEmptyParts).size(), 4);
    listingOfA_ = serialListing();
    QVERIFY2(listingOfA_.startsWith(QStringLiteral("01:   28 ")), qPrintable(listingOfA_));

    const QString file = QDir(dir_.path()).filePath(QStringLiteral("txt/moduleA.txt"));
    dialog_->nextFileName = file;
    click("cmdSaveSn");
    const QByteArray saved = dir_.read(QStringLiteral("txt/moduleA.txt"));
    const QList<QByteArray> lines = saved.split('\n');
    QCOMPARE(lines.size(), 6); // four sensors, the count line and the end after the last CR LF
    QCOMPARE(lines[0], QByteArray("4\r"));
    // "01:   28 FF ..." is saved as "28 FF ..." in quotes.
    const QString firstSerial = listingOfA_.section(QLatin1Char('\n'), 0, 0).mid(6);
    QCOMPARE(lines[1], '"' + firstSerial.toLatin1() + "\"\r");

    dialog_->nextFileName = file;
    click("cmdOpenFile");
    QVERIFY2(prompt_.calls.isEmpty(), qPrintable(prompt_.texts().join(QLatin1Char('|'))));
    QVERIFY(serialListing().startsWith(QStringLiteral("该设备共有4个通道")));
    const QStringList firstBytes = firstSerial.split(QLatin1Char(' '));
    for (int i = 0; i < 8; ++i)
        QCOMPARE(indexed("txtSenseSn", i)->text(), firstBytes[i]);

    // Module B, behind port 2, at address 1.
    login_->mainWindow()->portPanel().selectPortEntry(1);
    QVERIFY2(port()->portOpen(), qPrintable(port()->lastOpenError()));
    box(QStringLiteral("txtObjStationID"))->setText(QStringLiteral("1"));
    box(QStringLiteral("txtObjChannelID"))->setText(QStringLiteral("1"));
    click("cmdFirst");
    QTRY_VERIFY(box(QStringLiteral("txtInSN"))->text().startsWith(QStringLiteral("成功写入01#序列号:")));
    box(QStringLiteral("txtTimer5"))->setText(QStringLiteral("300"));
    click("cmdWriteAllSn");
    QTRY_VERIFY_WITH_TIMEOUT(prompt_.texts().contains(QStringLiteral("操作结束")), 10000);
    QCOMPARE(prompt_.calls.size(), 1);
    QVERIFY(box(QStringLiteral("txtInSN"))->text().startsWith(QStringLiteral("成功写入04#序列号:")));

    // Read back from module B: the serial numbers of module A, position by position.
    kit::control<QPlainTextEdit>(form(), QStringLiteral("txtSn"))->clear();
    box(QStringLiteral("txtSta"))->setText(QStringLiteral("1"));
    click("cmdReadSensorID");
    QTRY_COMPARE(serialListing(), listingOfA_);
    prompt_.calls.clear();
}

void TestWorkflow::pullTheAdapterDuringTheLoopThenPlugItBackIn()
{
    QVERIFY(form());
    login_->mainWindow()->portPanel().selectPortEntry(0);
    QVERIFY2(port()->portOpen(), qPrintable(port()->lastOpenError()));
    box(QStringLiteral("txtStationID"))->setText(QStringLiteral("2"));

    // The adapter goes when the loop's read has reached channel 3.
    bool pulled = false;
    QLineEdit *channel = box(QStringLiteral("txtChannel"));
    const auto pull = connect(channel, &QLineEdit::textChanged, this, [&](const QString &text) {
        if (!pulled && text == QLatin1String("3")) {
            pulled = true;
            simA_->stop();
        }
    });
    indexed("txtTimerSet", 1)->setText(QString::number(LoopPeriodMs));
    click("CmdReadDataCircle");
    QTRY_VERIFY_WITH_TIMEOUT(pulled, LoopPeriodMs + ReadTimeoutMs);
    disconnect(pull);
    QTRY_VERIFY_WITH_TIMEOUT(!port()->portOpen(), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(channel->text(), QStringLiteral("10"), ReadTimeoutMs);

    // The loop goes on ticking against the closed port: every read ends at once, sends nothing
    // and leaves the command and state boxes empty, and the tool waits without burning CPU.
    QVERIFY(timer("Timer7")->isTicking());
    box(QStringLiteral("txtCommand"))->setText(QStringLiteral("before the next tick"));
    const double cpuBefore = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    // A fixed span on purpose: the CPU time is measured over it, and it holds at least one tick.
    QTest::qWait(LoopPeriodMs + 500);
    const double share = (cpuSeconds() - cpuBefore) / (double(wall.elapsed()) / 1000.0);
    QVERIFY2(share < 0.25, qPrintable(QStringLiteral("CPU share %1").arg(share)));
    QCOMPARE(box(QStringLiteral("txtCommand"))->text(), QString());
    QCOMPARE(state(), QString());
    QVERIFY(prompt_.calls.isEmpty());

    click("cmdReadSensorID");
    QCOMPARE(frontImage(), QStringLiteral("imgNotConnected"));
    QVERIFY(!timer("Timer7")->enabled());

    // The adapter comes back on the same link; picking the port again opens it.
    simA_ = std::make_unique<SimProcess>(simArgs(linkA_, 7, dir_.file(QStringLiteral("a.serials")), 11));
    QVERIFY2(simA_->isRunning(), qPrintable(simA_->errorOutput()));
    login_->mainWindow()->portPanel().selectPortEntry(0);
    QVERIFY2(port()->portOpen(), qPrintable(port()->lastOpenError()));
    box(QStringLiteral("txtCurrentAdd"))->setText(QString());
    click("cmdReadAdd");
    // The module kept its changed address over the restart.
    QTRY_COMPARE(box(QStringLiteral("txtCurrentAdd"))->text(), QStringLiteral("2"));
    box(QStringLiteral("txtChannel"))->setText(QStringLiteral("1"));
    click("comDoOnce");
    QTRY_VERIFY(state().startsWith(QStringLiteral(" 02 04 ")));
}

// The close is a real end of the program: this test runs itself as a child that logs in on a
// pty this test plays the module on, starts a ten-channel read and closes the main window
// inside the read's wait.
void TestWorkflow::closeTheWindowDuringATenChannelRead()
{
    PtyPair line;
    QVERIFY(line.isValid());
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(CloseChildVariable), line.slavePath());
    child.setProcessEnvironment(env);
    child.setProgram(QCoreApplication::applicationFilePath());
    child.start();
    QVERIFY(child.waitForStarted());

    QByteArray sent;
    QElapsedTimer clock;
    clock.start();
    while (child.state() != QProcess::NotRunning && clock.elapsed() < 30000) {
        sent += line.read(50, 10);
        child.waitForFinished(20);
    }
    sent += line.read(300, 50); // nothing more may come once the program is gone
    QCOMPARE(child.state(), QProcess::NotRunning);
    const QByteArray errors = child.readAllStandardError();
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QVERIFY2(child.exitCode() == 0, errors.constData());
    QVERIFY2(!errors.contains("ERROR: AddressSanitizer") && !errors.contains("runtime error"),
             errors.constData());
    // The window closed inside the wait after channel 3's request: channels 1 to 3 went out,
    // channel 4 never did.
    const QByteArray output = child.readAllStandardOutput();
    QVERIFY2(output.contains("closing after channel 3"), output.constData());
    QCOMPARE(sent.size() % 8, 0);
    const int frames = int(sent.size() / 8);
    QCOMPARE(frames, 3);
    for (int k = 0; k < frames; ++k)
        QCOMPARE(int(quint8(sent[8 * k + 2])), k + 1); // the channel byte of each request
}

namespace {

// The child of closeTheWindowDuringATenChannelRead: its exit code is the test's evidence.
int closeDuringReadChild(int argc, char **argv)
{
    QApplication application(argc, argv);
    ProgramDir dir;
    QTemporaryDir keys;
    dir.writeDefaults(1, qEnvironmentVariable(CloseChildVariable), Baud, ModSet);
    RecordingPrompt prompt;
    app::UserTable users;
    app::SodiumSecretProtector protector(keys.path());
    ScriptedDialog *dialog = nullptr;
    auto login = logIn(dir.path(), prompt, users, protector, &dialog);
    app::MainWindow *window = login->mainWindow();
    if (!window || !window->context().port->portOpen())
        return 2;

    // Close the window while the read waits after its third request.
    auto *channel = kit::control<QLineEdit>(window, QStringLiteral("txtChannel"));
    QObject::connect(channel, &QLineEdit::textChanged, window, [window](const QString &text) {
        if (text == QLatin1String("3")) {
            QTimer::singleShot(100, window, [window] {
                fputs("closing after channel 3\n", stdout);
                fflush(stdout);
                window->close();
            });
        }
    });
    QTimer::singleShot(0, window, [window] {
        kit::control<QAbstractButton>(window, QStringLiteral("cmdOnceDo1"))->click();
    });
    return application.exec();
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet(CloseChildVariable))
        return closeDuringReadChild(argc, argv);
    QApplication application(argc, argv);
    TestWorkflow test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_workflow.moc"
