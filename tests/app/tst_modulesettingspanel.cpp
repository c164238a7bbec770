// SPDX-License-Identifier: GPL-3.0-or-later
// The save of Frame17 (cmdSaveSet) writing ModSet.set in a temporary program folder.
#include "app/mainwindow.h"
#include "programdir.h"
#include "ptypair.h"
#include "recordingprompt.h"
#include "scripteddialog.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// The texts are compared whole, so a changed character in a message of the window fails these
// tests. This one belongs to a channel count outside 1 to 10.
const QString kChannels = QStringLiteral("模块通道数最大为1，最大为10，请检查后再保存");
const QString kAddress = QStringLiteral("设备地址最小值为1，最大为250，请检查后再保存");
const QString kSensors = QStringLiteral("一个通道最多接传感器数为100，最少为1，请检查后再保存");
const QString kSaved = QStringLiteral("设备初始设置保存成功");
const QString kNotNumbers = QStringLiteral("模块设置的四个值都必须是数字，请检查后再保存");
const QString kModulesTooMany = QStringLiteral("模块总数必须在-32768到32767之间，请检查后再保存");
// What ModSet.set holds before a save. No row that saves successfully writes these same four
// values, so finding them afterwards proves that a refused save left the file alone.
const QByteArray kBefore("1,1,2,2\r\n");

// A main window on its own temporary program folder, with a prompt that records messages instead
// of showing them. The window is built but startUp() is not called here, so a test that needs the
// running values calls it itself.
struct Panel {
    Panel()
    {
        // The settings files have to exist before the window is built on the folder. The pty
        // stands in for the serial port of entry 1.
        dir.writeDefaults(1, pty.slavePath(), 19200, kBefore);
        window = std::make_unique<app::MainWindow>(dir.path(), prompt, users,
                                                   new testsupport::ScriptedDialog);
    }
    QLineEdit *box(const char *name) const
    {
        return kit::control<QLineEdit>(window.get(), QString::fromLatin1(name));
    }
    // Types four values and presses the save button. The list must hold at least four entries in
    // the order channels, address, sensors, modules, because values.at(k) does not tolerate a
    // missing one.
    void save(const QStringList &values)
    {
        // The spelling of these names is the key by which the controls are found, so it has to
        // stay the same as in the window.
        const char *boxes[4] = {"txtChnnelNum", "txtDoADDress", "txtMaxofSensor", "txtModuleNum"};
        for (int k = 0; k < 4; ++k)
            box(boxes[k])->setText(values.at(k));
        // click() emits the button's signal before it returns, and the callers look at the
        // messages and the file directly afterwards.
        kit::control<QPushButton>(window.get(), QStringLiteral("cmdSaveSet"))->click();
    }

    testsupport::ProgramDir dir;
    testsupport::PtyPair pty;
    testsupport::RecordingPrompt prompt;
    app::UserTable users;
    // Declared last and therefore destroyed first: the window goes while the prompt and the user
    // table it was given still exist.
    std::unique_ptr<app::MainWindow> window;
};

} // namespace

// Each test drives the panel through its boxes and its button, then judges the recorded messages
// and the bytes of ModSet.set. Refusals must leave the file as it was, and a successful save must
// not change the settings of the window that is already running.
class TestModuleSettingsPanel : public QObject {
    Q_OBJECT
private slots:
    void save_data();
    void save();
    void messagesLook();
    void unwritableFileIsReported();
    void runningValuesStayUntilNextStart();
};

void TestModuleSettingsPanel::save_data()
{
    QTest::addColumn<QStringList>("values"); // channels, address, sensors, modules
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QByteArray>("file"); // empty: left as it was
    QTest::newRow("10,250,100,2") << QStringList{"10", "250", "100", "2"} << QStringList{kSaved}
                                  << QByteArray("10,250,100,2\r\n");
    QTest::newRow("lowestValues") << QStringList{"1", "1", "1", "1"} << QStringList{kSaved}
                                  << QByteArray("1,1,1,1\r\n");
    QTest::newRow("channels0") << QStringList{"0", "1", "2", "2"} << QStringList{kChannels} << QByteArray();
    QTest::newRow("channels11") << QStringList{"11", "1", "2", "2"} << QStringList{kChannels} << QByteArray();
    QTest::newRow("channels0.5") << QStringList{"0.5", "1", "2", "2"} << QStringList{kChannels} << QByteArray();
    // Cut down to a whole number, 10.5 would be 10 and pass. The refusal shows that the range
    // check sees the number as typed, before its fraction is dropped.
    QTest::newRow("channels10.5") << QStringList{"10.5", "1", "2", "2"} << QStringList{kChannels} << QByteArray();
    QTest::newRow("channels0Address300") << QStringList{"0", "300", "2", "2"}
                                         << QStringList{kChannels, kAddress} << QByteArray();
    // One failed range does not stop the check of the next: three bad values give three messages,
    // in the order of the boxes.
    QTest::newRow("allThreeOutOfRange") << QStringList{"-1", "0", "101", "2"}
                                        << QStringList{kChannels, kAddress, kSensors} << QByteArray();
    QTest::newRow("sensors0") << QStringList{"2", "1", "0", "2"} << QStringList{kSensors} << QByteArray();
    QTest::newRow("address1.9CutDown") << QStringList{"2", "1.9", "16", "2"} << QStringList{kSaved}
                                       << QByteArray("2,1,16,2\r\n");
    QTest::newRow("modules0") << QStringList{"2", "5", "16", "0"} << QStringList{kSaved}
                              << QByteArray("2,5,16,0\r\n");
    // The fraction is dropped downwards, not towards zero: -0.5 becomes -1, while 1.9 in the
    // address row becomes 1.
    QTest::newRow("modulesMinusHalfGivesMinus1") << QStringList{"2", "5", "16", "-0.5"}
                                                 << QStringList{kSaved} << QByteArray("2,5,16,-1\r\n");
    QTest::newRow("blanksAroundNumbers") << QStringList{" 3 ", "7", "8", "9"} << QStringList{kSaved}
                                         << QByteArray("3,7,8,9\r\n");
    // An empty box does not count as 0. It gives the message about numbers alone, without a range
    // message for the address.
    QTest::newRow("emptyBoxRefused") << QStringList{"2", "", "16", "2"} << QStringList{kNotNumbers} << QByteArray();
    QTest::newRow("textRefused") << QStringList{"2", "5", "16", "abc"} << QStringList{kNotNumbers} << QByteArray();
    // The module total has no range of its own beyond 16 bits: 32768 is refused, while 0 and
    // -32768 are saved.
    QTest::newRow("modules32768Refused") << QStringList{"2", "5", "16", "32768"}
                                         << QStringList{kModulesTooMany} << QByteArray();
    QTest::newRow("modulesMinus32768Kept") << QStringList{"2", "5", "16", "-32768"}
                                           << QStringList{kSaved} << QByteArray("2,5,16,-32768\r\n");
}

void TestModuleSettingsPanel::save()
{
    QFETCH(QStringList, values);
    QFETCH(QStringList, messages);
    QFETCH(QByteArray, file);
    Panel p;
    p.save(values);
    // Comparing the whole list also catches an extra message or a changed order.
    QCOMPARE(p.prompt.texts(), messages);
    // An empty column stands for a refused save, for which the old content is expected.
    QCOMPARE(p.dir.read("ModSet.set"), file.isEmpty() ? kBefore : file);
    // The boxes keep what the operator typed.
    QCOMPARE(p.box("txtDoADDress")->text(), values.at(1));
}

void TestModuleSettingsPanel::messagesLook()
{
    Panel p;
    // The first save is refused for its channel count and the second succeeds, which gives one
    // call of each kind to compare.
    p.save({"0", "1", "2", "2"});
    p.save({"2", "1", "2", "2"});
    QCOMPARE(p.prompt.calls.size(), 2);
    QCOMPARE(p.prompt.calls.at(0).title, QString()); // the application's title
    QCOMPARE(p.prompt.calls.at(0).icon, kit::PromptIcon::None);
    QCOMPARE(p.prompt.calls.at(1).title, QStringLiteral("系统提示"));
    QCOMPARE(p.prompt.calls.at(1).icon, kit::PromptIcon::None);
    QCOMPARE(p.prompt.calls.at(1).buttons, kit::PromptButtons::Ok);
}

void TestModuleSettingsPanel::unwritableFileIsReported()
{
    Panel p;
    // The fixture has already written ModSet.set, and a folder cannot take the name while the file
    // is there.
    QFile::remove(p.dir.file("ModSet.set"));
    QVERIFY(p.dir.blockWith("ModSet.set"));
    p.save({"2", "1", "2", "2"});
    QCOMPARE(p.prompt.texts(), QStringList{QStringLiteral("设备初始设置保存失败，ModSet.set无法写入，请检查后再操作")});
    QCOMPARE(p.prompt.calls.at(0).icon, kit::PromptIcon::Warning);
}

void TestModuleSettingsPanel::runningValuesStayUntilNextStart()
{
    Panel p;
    // Start-up reads 1,1,2,2, so address 1 and sensor count 2 are the running values that the save
    // of 10,250,100,7 must not touch.
    QVERIFY(p.window->startUp());
    p.save({"10", "250", "100", "7"});
    QCOMPARE(p.prompt.texts(), QStringList{kSaved});
    QCOMPARE(p.window->moduleSettings().DefaultAddress, qint16(1));
    QCOMPARE(p.window->moduleSettings().MaxSensors, qint16(2));
    QCOMPARE(p.box("txtStationID")->text(), QStringLiteral("1"));
    QCOMPARE(p.box("txtDataLength")->text(), QStringLiteral("2"));

    // A second window on the same folder plays the next program start and picks up the saved
    // address 250 and module count 7.
    app::MainWindow next(p.dir.path(), p.prompt, p.users, new testsupport::ScriptedDialog);
    QVERIFY(next.startUp());
    QCOMPARE(kit::control<QLineEdit>(&next, QStringLiteral("txtStationID"))->text(), QStringLiteral("250"));
    // The expected number is given as qint16 because QCOMPARE wants the same type on both sides.
    QCOMPARE(next.moduleSettings().ModuleCount, qint16(7));
}

// These tests build widgets, which need the application object that QTEST_MAIN creates; the
// guiless main would not do.
QTEST_MAIN(TestModuleSettingsPanel)
#include "tst_modulesettingspanel.moc"
