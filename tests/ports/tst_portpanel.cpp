// SPDX-License-Identifier: GPL-3.0-or-later
// The port list, the baud list and the settings save on the real main window, with pty pairs
// standing in for the adapters.
#include "app/mainwindow.h"
#include "ports/portpanel.h"
#include "programdir.h"
#include "ptypair.h"
#include "recordingprompt.h"
#include "scripteddialog.h"

#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <memory>

using namespace testsupport;

namespace {

// Starts the main window on a temporary program folder and checks how the two lists and the save
// button act on the port, on the shared state and on comm.set. Each test calls start(), which
// writes the settings files first and only then builds the window and runs its start-up, because
// start-up takes its values from them. Where it matters which device is open, a byte sent with
// port()->output() is read back from the pty pair that should receive it.
const QString SavedText = QStringLiteral("串口设置保存成功");

} // namespace

class TestPortPanel : public QObject {
    Q_OBJECT

private:
    // A window on a program folder whose comm.set is commSet and whose ports.set maps port 1
    // and port 3 to two pty pairs; start-up has run.
    void start(const QByteArray &commSet = "1,19200\r\n")
    {
        first_ = std::make_unique<PtyPair>();
        third_ = std::make_unique<PtyPair>();
        dir_ = std::make_unique<ProgramDir>();
        QVERIFY(first_->isValid() && third_->isValid());
        dir_->write(QStringLiteral("comm.set"), commSet);
        dir_->write(QStringLiteral("ModSet.set"), "10,1,16,2\r\n");
        // The line for port 3 has blanks around its path, which must not become part of the name.
        // Port 5 names a file that is not created, so it stands for an absent device.
        dir_->write(QStringLiteral("ports.set"), "1," + first_->slavePath().toLocal8Bit() + "\r\n"
                                                 "3, " + third_->slavePath().toLocal8Bit() + " \r\n"
                                                 "5," + dir_->file(QStringLiteral("gone")).toLocal8Bit() + "\r\n");
        // prompt_ belongs to the test object and outlives a single test, so messages from the test
        // before are dropped here.
        prompt_.calls.clear();
        window_ = std::make_unique<app::MainWindow>(dir_->path(), prompt_, users_, new ScriptedDialog);
        QVERIFY(window_->startUp());
    }
    QComboBox *list(const char *name) const
    {
        return kit::control<QComboBox>(window_.get(), QString::fromLatin1(name));
    }
    rtu::SerialComm *port() const { return window_->context().port; }
    void clickSave() const { kit::control<QPushButton>(window_.get(), QStringLiteral("cmdCom"))->click(); }
    // What the operator does: pick entry index from the list, even the one already shown.
    void pick(int index) const
    {
        // setCurrentIndex emits no activated signal, and picking the entry already shown changes
        // no index. The signal is therefore emitted by hand, as a real pick would.
        list("Combo1")->setCurrentIndex(index);
        emit list("Combo1")->activated(index);
    }

    std::unique_ptr<PtyPair> first_;
    std::unique_ptr<PtyPair> third_;
    std::unique_ptr<ProgramDir> dir_;
    RecordingPrompt prompt_;
    app::UserTable users_;
    std::unique_ptr<app::MainWindow> window_;

private slots:
    void cleanup()
    {
        // Runs after each test, a failed one too. The window goes first because it holds a port
        // open on one of the pairs and works in the folder.
        window_.reset();
        dir_.reset();
        first_.reset();
        third_.reset();
    }

    void startUpConfiguresAndOpens()
    {
        start();
        // Entries count from zero: port 1 is entry 0, and 19200 is entry 1 after 9600.
        QCOMPARE(list("Combo1")->currentIndex(), 0);
        QCOMPARE(list("Combo2")->currentIndex(), 1);
        QVERIFY2(port()->portOpen(), qPrintable(port()->lastOpenError()));
        QCOMPARE(port()->settings(), QStringLiteral("19200,N,8,1"));
        QCOMPARE(port()->inputLen(), 0);
        QCOMPARE(port()->rThreshold(), 1);
        QCOMPARE(port()->inputMode(), 1);
        QVERIFY(prompt_.calls.isEmpty());
        port()->output(QByteArray::fromHex("01"));
        QCOMPARE(first_->readExactly(1), QByteArray::fromHex("01"));
    }

    void startUpWithUnofferedRate()
    {
        // The list does not offer 4800, so it shows nothing, yet the port still runs at the rate
        // from the file. The port's settings do not come from the list.
        start("3,4800\r\n");
        QCOMPARE(list("Combo2")->currentIndex(), -1);
        QCOMPARE(list("Combo2")->currentText(), QString());
        QCOMPARE(port()->settings(), QStringLiteral("4800,N,8,1"));
        QCOMPARE(port()->commPort(), 3);
        QVERIFY(port()->portOpen());
    }

    void startUpPortAboveSixteenStaysClosed()
    {
        // Port 17 has no entry in the list. The number is kept, but the port is not opened.
        start("17,9600\r\n");
        QCOMPARE(list("Combo1")->currentIndex(), -1);
        QVERIFY(!port()->portOpen());
        QCOMPARE(port()->commPort(), 17);
    }

    void saveSettings_data()
    {
        QTest::addColumn<int>("portEntry");
        QTest::addColumn<int>("baudEntry");
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("settings");
        QTest::newRow("COM3 and 9600") << 2 << 0 << QByteArray("3,9600\r\n") << "9600,N,8,1";
        QTest::newRow("COM3 and 19200") << 2 << 1 << QByteArray("3,19200\r\n") << "19200,N,8,1";
        // start() sets 19200, so a stored 9600 shows the fallback at work and not the old rate
        // being kept.
        QTest::newRow("no baud entry stores 9600") << 2 << -1 << QByteArray("3,9600\r\n") << "9600,N,8,1";
        QTest::newRow("no port entry keeps port 1") << -1 << 1 << QByteArray("1,19200\r\n") << "19200,N,8,1";
    }
    void saveSettings()
    {
        QFETCH(int, portEntry);
        QFETCH(int, baudEntry);
        QFETCH(QByteArray, stored);
        QFETCH(QString, settings);
        start();
        // Set without the activated signal, so no pick comes before the save.
        list("Combo1")->setCurrentIndex(portEntry);
        list("Combo2")->setCurrentIndex(baudEntry);
        clickSave();
        QCOMPARE(dir_->read(QStringLiteral("comm.set")), stored);
        QCOMPARE(port()->settings(), settings);
        QVERIFY(port()->portOpen());
        // One character is enough because the port number has a single digit in all the rows.
        QCOMPARE(window_->state().PortNumber, stored.left(1).toShort());
        QCOMPARE(prompt_.calls.size(), 1);
        QCOMPARE(prompt_.calls[0].text, SavedText);
        QCOMPARE(prompt_.calls[0].title, QStringLiteral("系统提示"));
        QCOMPARE(prompt_.calls[0].icon, kit::PromptIcon::None);
        // Entry 2 is port 3 and leads to the third pair; the row without a port entry stays on
        // port 1 and so on the first.
        PtyPair &opened = portEntry == 2 ? *third_ : *first_;
        port()->output(QByteArray::fromHex("0A"));
        QCOMPARE(opened.readExactly(1), QByteArray::fromHex("0A"));
    }

    void saveThatCannotWriteIsNoSuccess()
    {
        start();
        // The old file goes first so that its name can be blocked; the save then has nowhere to
        // write.
        QFile::remove(dir_->file(QStringLiteral("comm.set")));
        QVERIFY(dir_->blockWith(QStringLiteral("comm.set")));
        list("Combo1")->setCurrentIndex(2);
        clickSave();
        QCOMPARE(prompt_.calls.size(), 1);
        // The exact wording is left open: it must not claim success and must name the file.
        QVERIFY(prompt_.calls[0].text != SavedText);
        QVERIFY(prompt_.calls[0].text.contains(QStringLiteral("comm.set")));
        QCOMPARE(prompt_.calls[0].icon, kit::PromptIcon::Warning);
        // The port itself was changed all the same.
        QVERIFY(port()->portOpen());
        QCOMPARE(port()->commPort(), 3);
    }

    void selectingChangesNoSettings()
    {
        start();
        // Cleared by hand, so that finding it true below can only be the work of the pick.
        window_->state().PortOk = false;
        pick(2);
        QCOMPARE(port()->commPort(), 3);
        QVERIFY(port()->portOpen());
        // PortNumber keeps the saved port while commPort already follows the pick; only the save
        // button brings the two together.
        QCOMPARE(window_->state().PortNumber, qint16(1));
        QCOMPARE(dir_->read(QStringLiteral("comm.set")), QByteArray("1,19200\r\n"));
        QVERIFY(window_->state().PortOk);
        QVERIFY(prompt_.calls.isEmpty());
        port()->output(QByteArray::fromHex("33"));
        QCOMPARE(third_->readExactly(1), QByteArray::fromHex("33"));
    }

    void absentDeviceClosesSilently()
    {
        start();
        pick(4);
        QVERIFY(!port()->portOpen());
        QVERIFY(prompt_.calls.isEmpty());
        // PortOk is true although the port is closed, so it does not tell whether a port is open.
        QVERIFY(window_->state().PortOk);
        const QString tip = window_->portPanel().entryToolTip(4);
        QVERIFY2(tip.contains(dir_->file(QStringLiteral("gone"))), qPrintable(tip));
        QVERIFY2(tip.contains(QStringLiteral("不存在")), qPrintable(tip));
        // The list entry must carry the same text that the panel returns.
        QCOMPARE(list("Combo1")->itemData(4, Qt::ToolTipRole).toString(), tip);
    }

    void entryToolTipsNameTheirDevices()
    {
        start();
        auto tip = [this](int entry) { return list("Combo1")->itemData(entry, Qt::ToolTipRole).toString(); };
        QVERIFY2(tip(0).contains(first_->slavePath()), qPrintable(tip(0)));
        QVERIFY2(tip(2).contains(third_->slavePath()), qPrintable(tip(2)));
        // Entry 1 is port 2, for which ports.set has no line, so the name falls back to the ttyS
        // device, numbered from zero.
        QVERIFY2(tip(1).contains(QStringLiteral("/dev/ttyS1")), qPrintable(tip(1)));
        QVERIFY(!tip(0).contains(QLatin1Char('\n')));
    }

    void pickingAgainReopensAfterReplug()
    {
        start();
        // Closing the master side hangs up the slave, much like pulling an adapter. The port
        // learns of it through the event loop, so the check has to wait.
        first_->closeMaster();
        QTRY_VERIFY(!port()->portOpen());
        QVERIFY(window_->portPanel().entryToolTip(0).contains(QStringLiteral("已断开")));
        QVERIFY(prompt_.calls.isEmpty());

        PtyPair replugged;
        // The new pair has a path of its own, so port 1 is mapped again; the pick must read the
        // file afresh to find it. This line ends in a bare \n, unlike the \r\n that start()
        // writes, and both must be understood.
        dir_->write(QStringLiteral("ports.set"), "1," + replugged.slavePath().toLocal8Bit() + "\n");
        // Entry 0 is already the one shown, and picking it must reopen the port all the same.
        pick(0);
        QVERIFY2(port()->portOpen(), qPrintable(port()->lastOpenError()));
        QVERIFY(!window_->portPanel().entryToolTip(0).contains(QLatin1Char('\n')));
        port()->output(QByteArray::fromHex("01"));
        QCOMPARE(replugged.readExactly(1), QByteArray::fromHex("01"));
    }
};

QTEST_MAIN(TestPortPanel)
#include "tst_portpanel.moc"
