// SPDX-License-Identifier: GPL-3.0-or-later
// A seeded monkey on the real main window: after a login it types odd text into the boxes,
// clicks the buttons, picks ports and baud rates, switches tabs and lets the timers tick, while
// qt6400-sim on a pty answers, in some runs with late, split, cut or corrupted replies, and in
// one a peer that answers with bytes of random length and content. Message boxes and file
// dialogs are answered at random through the seams, and stay open a while as the real ones do;
// the dialogs return names in a temporary folder, folders, names that cannot be written, files
// of odd content, or a cancel. Actions also arrive while an earlier one waits for a reply, as
// clicks do, and some runs close the window during a read. Nothing may crash, the settings files
// must still be readable by a new start, and the idle window must not use the processor.
//
// The actions follow the seed; when the replies come depends on the machine. For longer local
// runs QT6400_MONKEY_SEED shifts every row's seed and QT6400_MONKEY_STEPS sets the steps of a
// row (with QTEST_FUNCTION_TIMEOUT raised for several hundred).

#include "accounts/accountfile.h"
#include "app/loginwindow.h"
#include "app/mainwindow.h"
#include "files/modulesettings.h"
#include "accounts/passwordhash.h"
#include "accounts/secretprotector.h"
#include "cputime.h"
#include "files/commsettings.h"
#include "modbus/framecodec.h"
#include "mscomm/waitms.h"
#include "programdir.h"
#include "ptypair.h"
#include "recordingprompt.h"
#include "scripteddialog.h"
#include "simprocess.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <memory>

using namespace testsupport;

namespace {

constexpr int Baud = 19200;
constexpr int DefaultSteps = 35;
// Actions that arrive while earlier ones wait for a reply nest; a hand has only so many clicks.
constexpr int MaxDepth = 3;

int envNumber(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok ? value : fallback;
}

QStringList oddTexts()
{
    return {QString(), QStringLiteral(" "), QStringLiteral("   "), QStringLiteral("-1"),
            QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("01"), QStringLiteral("2"),
            QStringLiteral("10"), QStringLiteral("11"), QStringLiteral("100"), QStringLiteral("101"),
            QStringLiteral("249"), QStringLiteral("250"), QStringLiteral("255"), QStringLiteral("256"),
            QStringLiteral("32767"), QStringLiteral("32768"), QStringLiteral("-32769"),
            QStringLiteral("65535"), QStringLiteral("2147483648"), QStringLiteral("1e9"),
            QStringLiteral("1e308"), QStringLiteral("1e309"), QStringLiteral("-1e309"),
            QStringLiteral("0x1F"), QStringLiteral("&H1F"), QStringLiteral("&HFFFF"), QStringLiteral("2.5"),
            QStringLiteral("0.5"), QStringLiteral("-0.4"), QStringLiteral("nan"), QStringLiteral("inf"),
            QStringLiteral("-inf"), QStringLiteral("FF"), QStringLiteral("28"), QStringLiteral("zz"),
            QStringLiteral("1,2"), QStringLiteral("\"a\""), QStringLiteral("a\"b"), QStringLiteral("'"),
            QStringLiteral(",,,"), QStringLiteral("a\r\nb"), QStringLiteral("\n"), QStringLiteral("\t1"),
            QStringLiteral("温度"), QStringLiteral("用户,一"), QStringLiteral("%1%2%s%n"),
            QStringLiteral("1000"), QStringLiteral("1"), QStringLiteral("3000"), QStringLiteral("50"),
            QString(5000, QLatin1Char('9')), QString(300, QChar(0x4E2D)), QString(70000, QLatin1Char('x'))};
}

struct FaultRow {
    const char *name;
    int seed;
    QStringList simArgs;
};

// Fault options of the simulator drawn from the seed, for the random row.
QStringList randomFaults(QRandomGenerator &random)
{
    const QStringList kinds = {QStringLiteral("read"), QStringLiteral("serials"), QStringLiteral("write"),
                               QStringLiteral("readin"), QStringLiteral("search"), QStringLiteral("address"),
                               QStringLiteral("change"), QStringLiteral("other")};
    QStringList args;
    switch (random.bounded(5)) {
    case 0: args << QStringLiteral("--split") << QString::number(2 + random.bounded(6))
                 << QStringLiteral("--gap") << QString::number(random.bounded(40)); break;
    case 1: args << QStringLiteral("--truncate") << QString::number(1 + random.bounded(6)); break;
    case 2: args << QStringLiteral("--bad-crc"); break;
    case 3: args << QStringLiteral("--silent"); break;
    default: args << QStringLiteral("--delay") << QString::number(random.bounded(600)); break;
    }
    QStringList picked;
    for (const QString &kind : kinds)
        if (random.bounded(3) == 0)
            picked << kind;
    if (!picked.isEmpty())
        args << QStringLiteral("--fault-kind") << picked.join(QLatin1Char(','));
    if (random.bounded(2))
        args << QStringLiteral("--fault-times") << QString::number(1 + random.bounded(20));
    return args;
}

// A peer that answers each request with bytes of the right start and a random length and
// content, with or without a good CRC, and sends unasked bytes in between.
class NoisePeer : public QObject {
public:
    explicit NoisePeer(quint32 seed) : random_(seed)
    {
        connect(&tick_, &QTimer::timeout, this, &NoisePeer::step);
        tick_.start(15);
    }
    QString devicePath() const { return pty_.slavePath(); }
    bool isValid() const { return pty_.isValid(); }

private:
    void step()
    {
        const QByteArray request = pty_.read(0, 0);
        if (!request.isEmpty() && random_.bounded(6) != 0)
            pty_.write(answerTo(request));
        else if (random_.bounded(40) == 0)
            pty_.write(noise(1 + random_.bounded(40)));
    }
    QByteArray noise(int size)
    {
        QByteArray bytes(size, Qt::Uninitialized);
        for (char &c : bytes)
            c = char(random_.bounded(256));
        return bytes;
    }
    QByteArray answerTo(const QByteArray &request)
    {
        static const int sizes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 13, 14, 15, 37, 133, 805, 1300};
        if (random_.bounded(8) == 0)
            return request; // an echo, as the address change is answered
        QByteArray reply = request.left(1 + random_.bounded(3))
                           + noise(sizes[random_.bounded(int(std::size(sizes)))] + random_.bounded(3));
        if (reply.size() > 2 && random_.bounded(2))
            rtu::putCrc(reply, qint16(reply.size() - 3));
        return reply;
    }

    PtyPair pty_;
    QTimer tick_;
    QRandomGenerator random_;
};

// A file dialog that, like the real one, keeps the event loop running while it is open.
class ModalDialog : public ScriptedDialog {
public:
    std::function<void()> whileOpen;
    bool ShowOpen() override
    {
        if (whileOpen)
            whileOpen();
        return ScriptedDialog::ShowOpen();
    }
    bool ShowSave() override
    {
        if (whileOpen)
            whileOpen();
        return ScriptedDialog::ShowSave();
    }
};

} // namespace

class TestMonkey : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void randomOperatorAgainstTheSimulator_data();
    void randomOperatorAgainstTheSimulator();

private:
    void logIn(bool remember);
    void stayOpen();
    void scheduleNext();
    void act();
    void typeText();
    void clickButton();
    void clickStop();
    void pickFromList();
    void switchTab();
    void pickUser();
    void prepareAnswers();
    QString someFileName();
    QWidget *form() const { return login_ ? login_->mainWindow() : nullptr; }
    template <class T> QList<T *> usable() const;
    void verifySettingsFilesReadable();

    std::unique_ptr<ProgramDir> dir_;
    std::unique_ptr<QTemporaryDir> keys_;
    std::unique_ptr<QTemporaryDir> files_;
    std::unique_ptr<SimProcess> sim_;
    std::unique_ptr<NoisePeer> noise_;
    std::unique_ptr<RecordingPrompt> prompt_;
    std::unique_ptr<app::UserTable> users_;
    std::unique_ptr<app::SodiumSecretProtector> protector_;
    std::unique_ptr<app::LoginWindow> login_;
    ScriptedDialog *dialog_ = nullptr;
    QRandomGenerator random_;
    QStringList texts_;
    int steps_ = 0;
    int wanted_ = 0;
    int depth_ = 0;
    int deepest_ = 0;
    bool running_ = false;
    bool lastReadEnded_ = false;
    int modal_ = 0;
    QStringList log_;
    QMap<QString, int> clicks_;
};

void TestMonkey::init()
{
    rtu::setQuitting(false);
    texts_ = oddTexts();
    steps_ = depth_ = deepest_ = 0;
    log_.clear();
    clicks_.clear();
}

void TestMonkey::cleanup()
{
    running_ = false;
    login_.reset();
    sim_.reset();
    noise_.reset();
    protector_.reset();
    dir_.reset();
    files_.reset();
    keys_.reset();
}

void TestMonkey::logIn(bool remember)
{
    login_ = std::make_unique<app::LoginWindow>(dir_->path(), *prompt_, *users_, protector_.get());
    login_->setMainWindowFactory([this] {
        auto *dialog = new ModalDialog;
        dialog->whileOpen = [this] { stayOpen(); };
        dialog_ = dialog;
        return std::make_unique<app::MainWindow>(dir_->path(), *prompt_, *users_, dialog_);
    });
    login_->show();
    kit::control<QLineEdit>(login_.get(), QStringLiteral("txtUserName"))->setText(app::defaultUserName());
    kit::control<QLineEdit>(login_.get(), QStringLiteral("txtPassword"))->setText(app::defaultPassword());
    kit::control<QCheckBox>(login_.get(), QStringLiteral("Check1"))->setChecked(remember);
    kit::control<QAbstractButton>(login_.get(), QStringLiteral("cmdOK"))->click();
}

template <class T> QList<T *> TestMonkey::usable() const
{
    QList<T *> found;
    for (T *widget : form()->findChildren<T *>())
        if (widget->isVisible() && widget->isEnabled())
            found << widget;
    return found;
}

// A message box or file dialog stays open a while: timers tick and replies come in under it,
// the window takes no clicks.
void TestMonkey::stayOpen()
{
    if (!running_ || random_.bounded(2))
        return;
    ++modal_;
    QTest::qWait(random_.bounded(400));
    --modal_;
}

void TestMonkey::scheduleNext()
{
    if (!running_)
        return;
    // Now and then a pause long enough for loop timers and replies to come in.
    const int pause = random_.bounded(15) == 0 ? 200 + random_.bounded(800) : random_.bounded(25);
    QTimer::singleShot(pause, this, &TestMonkey::act);
}

void TestMonkey::act()
{
    if (!running_)
        return;
    if (steps_ >= wanted_ && modal_ == 0) {
        // The last action stops what runs, wherever it lands: a loop whose reads take longer
        // than its period reads back to back until it is stopped.
        running_ = false;
        prompt_->answer = kit::PromptAnswer::Ok;
        dialog_->nextFileName.clear();
        for (const char *stop : {"cmdStopOnce", "cmdStopCircle", "cmdStopWrite"})
            kit::control<QAbstractButton>(form(), QString::fromLatin1(stop))->click();
        return;
    }
    // The next action may come while this one waits inside a handler.
    scheduleNext();
    if (modal_ > 0 || steps_ >= wanted_)
        return;
    ++steps_;
    ++depth_;
    deepest_ = qMax(deepest_, depth_);
    prepareAnswers();
    if (depth_ > MaxDepth) {
        // Deep enough: only what returns at once, and now and then a stop, as the hand that
        // clicked too often would.
        if (random_.bounded(4) == 0)
            clickStop();
        else
            typeText();
        --depth_;
        return;
    }
    switch (random_.bounded(10)) {
    case 0: case 1: case 2: case 3: typeText(); break;
    case 4: case 5: case 6: clickButton(); break;
    case 7: pickFromList(); break;
    case 8: switchTab(); break;
    default: pickUser(); break;
    }
    --depth_;
}

void TestMonkey::typeText()
{
    QList<QLineEdit *> boxes = usable<QLineEdit>();
    boxes.removeIf([](QLineEdit *box) { return box->isReadOnly(); });
    if (boxes.isEmpty())
        return;
    QLineEdit *box = boxes.at(random_.bounded(boxes.size()));
    QString text = texts_.at(random_.bounded(texts_.size()));
    if (random_.bounded(4) == 0)
        text = QString::number(random_.bounded(300));
    log_ << QStringLiteral("type %1 <- %2").arg(box->objectName(), text.left(20));
    box->setFocus();
    box->selectAll();
    // Short text is typed key by key, as a hand does; the rest arrives as a paste.
    const bool typable = std::all_of(text.cbegin(), text.cend(),
                                     [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7F; });
    if (typable && text.size() < 12 && random_.bounded(2))
        QTest::keyClicks(box, text);
    else
        box->insert(text);
    if (random_.bounded(5) == 0)
        QTest::keyClick(box, Qt::Key_Return);
}

void TestMonkey::clickButton()
{
    const QList<QPushButton *> buttons = usable<QPushButton>();
    if (buttons.isEmpty())
        return;
    QPushButton *button = buttons.at(random_.bounded(buttons.size()));
    log_ << QStringLiteral("click %1").arg(button->objectName());
    ++clicks_[button->objectName()];
    button->click();
}

void TestMonkey::clickStop()
{
    const char *const stops[] = {"cmdStopOnce", "cmdStopCircle", "cmdStopWrite"};
    const char *stop = stops[random_.bounded(3)];
    log_ << QStringLiteral("stop %1").arg(QLatin1String(stop));
    kit::control<QAbstractButton>(form(), QString::fromLatin1(stop))->click();
}

void TestMonkey::pickFromList()
{
    const QList<QComboBox *> lists = usable<QComboBox>();
    if (lists.isEmpty())
        return;
    QComboBox *list = lists.at(random_.bounded(lists.size()));
    // The simulator is behind the first port: most picks come back to it.
    const bool ports = list->objectName() == QLatin1String("Combo1");
    const int index = ports && random_.bounded(2) ? 0 : int(random_.bounded(list->count()));
    log_ << QStringLiteral("pick %1 = %2").arg(list->objectName(), list->itemText(index));
    list->setCurrentIndex(index);
    emit list->activated(index);
}

void TestMonkey::switchTab()
{
    auto *tabs = kit::control<QTabWidget>(form(), QStringLiteral("SSTab1"));
    const int index = random_.bounded(tabs->count());
    log_ << QStringLiteral("tab %1").arg(index);
    tabs->setCurrentIndex(index);
}

void TestMonkey::pickUser()
{
    auto *names = kit::control<QListWidget>(form(), QStringLiteral("UserName"));
    if (!names->isVisible())
        return switchTab();
    const int row = names->count() ? int(random_.bounded(names->count() + 1)) - 1 : -1;
    log_ << QStringLiteral("user row %1").arg(row);
    names->setCurrentRow(row);
}

void TestMonkey::prepareAnswers()
{
    prompt_->answer = random_.bounded(3) == 0 ? kit::PromptAnswer::Cancel : kit::PromptAnswer::Ok;
    if (dialog_)
        dialog_->nextFileName = someFileName();
}

// What the next file dialog returns: a cancel, a new or an earlier name, a folder, a name that
// cannot be written, or a file of odd content.
QString TestMonkey::someFileName()
{
    const QDir folder(files_->path());
    switch (random_.bounded(9)) {
    case 0: return {};
    case 1: return folder.filePath(QStringLiteral("sn%1").arg(random_.bounded(4)));
    case 2: return folder.filePath(QStringLiteral("sn%1.txt").arg(random_.bounded(4)));
    case 3: return folder.path();
    case 4: return folder.filePath(QStringLiteral("missing/sn.txt"));
    case 5: {
        folder.mkpath(QStringLiteral("blocked.txt"));
        return folder.filePath(QStringLiteral("blocked"));
    }
    case 6: {
        QByteArray content(random_.bounded(4000), Qt::Uninitialized);
        for (char &c : content)
            c = char(random_.bounded(256));
        QFile file(folder.filePath(QStringLiteral("noise.txt")));
        if (file.open(QIODevice::WriteOnly))
            file.write(content);
        return file.fileName();
    }
    case 7: {
        // Near a saved file: a count and quoted serial numbers, some of them odd.
        const QStringList fields = {QStringLiteral("\"28 FF 12 34 56 78 9A BC\""), QStringLiteral("\"\""),
                                    QStringLiteral("\"28 FF\""), QStringLiteral("\"zz zz zz zz zz zz zz zz\""),
                                    QStringLiteral("\"28 FF 12 34 56 78 9A BC 11 22\""), QStringLiteral("x"),
                                    QStringLiteral("\"28,FF,12\""), QStringLiteral("\"")};
        QString text = texts_.at(random_.bounded(texts_.size())).left(12) + QStringLiteral("\r\n");
        const int lines = random_.bounded(130);
        for (int k = 0; k < lines; ++k)
            text += fields.at(random_.bounded(fields.size())) + QStringLiteral("\r\n");
        QFile file(folder.filePath(QStringLiteral("near.txt")));
        if (file.open(QIODevice::WriteOnly))
            file.write(text.toUtf8());
        return file.fileName();
    }
    default: return folder.filePath(QStringLiteral("长名字%1.txt").arg(random_.bounded(3)));
    }
}

void TestMonkey::verifySettingsFilesReadable()
{
    QVERIFY2(rtu::readCommSettings(dir_->file(QStringLiteral("comm.set"))),
             dir_->read(QStringLiteral("comm.set")).constData());
    QVERIFY2(rtu::readModuleSettings(dir_->file(QStringLiteral("ModSet.set"))),
             dir_->read(QStringLiteral("ModSet.set")).constData());
    for (const QString &name : {app::kLoginFile, app::kStartLoginFile}) {
        if (name == app::kStartLoginFile && !dir_->exists(name))
            continue;
        const app::AccountFile accounts = app::readAccountFile(dir_->file(name));
        QCOMPARE(accounts.status, app::FileRead::Ok);
        for (const app::AccountRecord &record : accounts.records)
            QVERIFY2(app::fitsRecord(record.name) && app::fitsRecord(record.field), qPrintable(record.name));
    }
    // A new start in the same folder reads them.
    RecordingPrompt prompt;
    app::UserTable users;
    app::LoginWindow again(dir_->path(), prompt, users, protector_.get());
    app::MainWindow window(dir_->path(), prompt, users, new ScriptedDialog);
    QVERIFY2(window.startUp(), qPrintable(prompt.texts().join(QLatin1Char('|'))));
}

void TestMonkey::randomOperatorAgainstTheSimulator_data()
{
    QTest::addColumn<int>("seed");
    QTest::addColumn<QStringList>("faults");
    QTest::addColumn<bool>("randomFaults");
    QTest::addColumn<bool>("noisePeer");
    QTest::newRow("good line") << 1 << QStringList{} << false << false;
    QTest::newRow("late split replies") << 2
        << QStringList{QStringLiteral("--delay"), QStringLiteral("40"), QStringLiteral("--split"),
                       QStringLiteral("3"), QStringLiteral("--gap"), QStringLiteral("15")} << false << false;
    QTest::newRow("cut replies") << 3
        << QStringList{QStringLiteral("--truncate"), QStringLiteral("3"), QStringLiteral("--fault-kind"),
                       QStringLiteral("read,serials,write,address"), QStringLiteral("--fault-times"),
                       QStringLiteral("15")} << false << false;
    QTest::newRow("bad CRC") << 4
        << QStringList{QStringLiteral("--bad-crc"), QStringLiteral("--fault-kind"),
                       QStringLiteral("readin,search,change,read")} << false << false;
    QTest::newRow("random faults") << 5 << QStringList{} << true << false;
    QTest::newRow("noise peer") << 6 << QStringList{} << false << true;
}

void TestMonkey::randomOperatorAgainstTheSimulator()
{
    QFETCH(int, seed);
    QFETCH(QStringList, faults);
    QFETCH(bool, randomFaults);
    QFETCH(bool, noisePeer);
    seed += envNumber("QT6400_MONKEY_SEED", 0);
    wanted_ = envNumber("QT6400_MONKEY_STEPS", DefaultSteps);
    random_.seed(quint32(seed));
    if (randomFaults)
        faults = ::randomFaults(random_);

    dir_ = std::make_unique<ProgramDir>();
    keys_ = std::make_unique<QTemporaryDir>();
    files_ = std::make_unique<QTemporaryDir>();
    prompt_ = std::make_unique<RecordingPrompt>();
    users_ = std::make_unique<app::UserTable>();
    protector_ = std::make_unique<app::SodiumSecretProtector>(keys_->path());
    QString device;
    if (noisePeer) {
        noise_ = std::make_unique<NoisePeer>(quint32(seed));
        QVERIFY(noise_->isValid());
        device = noise_->devicePath();
    } else {
        sim_ = std::make_unique<SimProcess>(faults + QStringList{QStringLiteral("--baud"), QString::number(Baud),
                                                                 QStringLiteral("--seed"), QString::number(seed)});
        QVERIFY2(sim_->isRunning() && !sim_->devicePath().isEmpty(), qPrintable(sim_->errorOutput()));
        device = sim_->devicePath();
    }
    dir_->writeDefaults(1, device, Baud, "10,1,16,2\r\n");
    // The other entries of the port list name no real line: nothing goes to the machine's own
    // serial ports, and the refusals of a missing device, a file and a folder are met.
    QByteArray ports = "1," + device.toLocal8Bit() + "\r\n";
    QVERIFY(dir_->write(QStringLiteral("plain-file"), "x"));
    for (int n = 2; n <= 25; ++n) {
        const char *const targets[] = {"missing", "plain-file", "txt"};
        ports += QByteArray::number(n) + ',' + dir_->file(QLatin1String(targets[n % 3])).toLocal8Bit() + "\r\n";
    }
    QVERIFY(dir_->write(QStringLiteral("ports.set"), ports));
    QVERIFY(QDir(dir_->path()).mkpath(QStringLiteral("txt")));

    prompt_->onShow = [this](const PromptCall &) { stayOpen(); };
    logIn(random_.bounded(2) == 1);
    QVERIFY2(form(), qPrintable(prompt_->texts().join(QLatin1Char('|'))));
    qInfo("seed %d, %d steps, simulator faults: %s", seed, wanted_, qPrintable(faults.join(QLatin1Char(' '))));

    QElapsedTimer clock;
    clock.start();
    running_ = true;
    scheduleNext();
    const int budgetMs = qMin(20000 + wanted_ * 400, 250000);
    QTRY_VERIFY_WITH_TIMEOUT(!running_ && depth_ == 0, budgetMs);
    qInfo("%d steps in %lld ms, deepest nesting %d, %lld messages", steps_, clock.elapsed(), deepest_,
          qlonglong(prompt_->calls.size()));

    QStringList clicked;
    for (auto it = clicks_.cbegin(); it != clicks_.cend(); ++it)
        clicked << QStringLiteral("%1 %2").arg(it.key()).arg(it.value());
    qInfo("clicks: %s", qPrintable(clicked.join(QStringLiteral(", "))));
    if (qEnvironmentVariableIsSet("QT6400_MONKEY_VERBOSE"))
        qInfo("messages: %s", qPrintable(prompt_->texts().join(QStringLiteral(" | "))));

    if (random_.bounded(3) == 0) {
        // The window is closed while a ten-channel read may be under way: the read unwinds.
        lastReadEnded_ = false;
        QTimer::singleShot(0, this, [this] {
            kit::control<QAbstractButton>(form(), QStringLiteral("cmdOnceDo1"))->click();
            lastReadEnded_ = true;
        });
        QTimer::singleShot(500, form(), [this] { form()->close(); });
        QTRY_VERIFY_WITH_TIMEOUT(lastReadEnded_ && rtu::isQuitting(), 15000);
        QVERIFY(!login_->mainWindow()->context().port->portOpen());
        qInfo("closed during a read");
    }
    // Everything stopped, the window idles: no loop may spin.
    QTest::qWait(200); // let a reply still on its way come in before measuring
    const double cpu0 = cpuSeconds();
    QElapsedTimer idle;
    idle.start();
    QTest::qWait(1000);
    const double share = (cpuSeconds() - cpu0) / (double(idle.elapsed()) / 1000.0);
    QVERIFY2(share < 0.5, qPrintable(QStringLiteral("idle window uses %1 of a processor; last actions: %2")
                                         .arg(share).arg(log_.mid(log_.size() - 15).join(QStringLiteral(" | ")))));

    if (sim_)
        QVERIFY2(sim_->isRunning(), qPrintable(sim_->errorOutput()));
    login_.reset();
    rtu::setQuitting(false);
    verifySettingsFilesReadable();
    const QString simErrors = sim_ ? sim_->errorOutput() : QString();
    QVERIFY2(!simErrors.contains(QLatin1String("Sanitizer")) && !simErrors.contains(QLatin1String("runtime error")),
             qPrintable(simErrors));
}

QTEST_MAIN(TestMonkey)
#include "tst_monkey.moc"
