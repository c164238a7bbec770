// SPDX-License-Identifier: GPL-3.0-or-later
// The start-up sequence of frmMain on real settings files, with the port on a pty.
#include "accounts/accountfile.h"
#include "app/mainwindow.h"
#include "hostilefiles.h"
#include "programdir.h"
#include "ptypair.h"
#include "recordingprompt.h"
#include "scripteddialog.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

namespace {

// A program folder prepared in the constructor and a window made later by start(). The gap between
// the two lets a test replace or remove settings files before start-up reads them. The helpers
// that look at controls use the window, so start() has to come first.
struct Started {
    // port and baud go into comm.set; ports.set maps that port to the pty.
    Started(int port, int baud, const QByteArray &modSet)
    {
        dir.writeDefaults(port, pty.slavePath(), baud, modSet);
    }
    // Builds the window and passes on the result of startUp(), which is false when a settings file
    // cannot be used.
    bool start()
    {
        window = std::make_unique<app::MainWindow>(dir.path(), prompt, users,
                                                   new testsupport::ScriptedDialog);
        return window->startUp();
    }
    QString text(const QString &box) const
    {
        return kit::control<QLineEdit>(window.get(), box)->text();
    }
    // With no entry selected a list shows its start text.
    QString shown(const QString &name) const
    {
        auto *combo = kit::control<QComboBox>(window.get(), name);
        return combo->currentIndex() < 0 ? combo->placeholderText() : combo->currentText();
    }
    // Index -1 means no selected entry. Tests need this beside shown(), because a start text can
    // look just like an entry.
    int selected(const QString &name) const
    {
        return kit::control<QComboBox>(window.get(), name)->currentIndex();
    }
    // Keeps the order of the rows, so a test can tell file order from sorted order.
    QStringList listed() const
    {
        QStringList names;
        auto *list = kit::control<QListWidget>(window.get(), QStringLiteral("UserName"));
        for (int row = 0; row < list->count(); ++row)
            names << list->item(row)->text();
        return names;
    }

    testsupport::ProgramDir dir;
    testsupport::PtyPair pty;
    testsupport::RecordingPrompt prompt;
    app::UserTable users;
    // Being the last member, the window is destroyed before the prompt and the user table it works
    // with.
    std::unique_ptr<app::MainWindow> window;
};

} // namespace

// The tests vary one settings file at a time and look at what start-up leaves behind: the texts of
// the boxes, the selected list entries, the state of the port and the user table. Bad content in
// comm.set or ModSet.set has to stop the sequence, whereas a missing login file does not.
class TestStartUp : public QObject {
    Q_OBJECT
private slots:
    void boxesFromModuleSettings_data();
    void boxesFromModuleSettings();
    void portFromCommSettings_data();
    void portFromCommSettings();
    void userListInFileOrder();
    void missingLoginFileGivesEmptyList();
    void stopsOnBadSettingsFile_data();
    void stopsOnBadSettingsFile();
};

void TestStartUp::boxesFromModuleSettings_data()
{
    QTest::addColumn<QByteArray>("modSet");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("channelBoxes");
    QTest::addColumn<QStringList>("frame17"); // txtChnnelNum, txtMaxofSensor, txtModuleNum
    QTest::newRow("address5OneChannel") << QByteArray("1,5,16,2\r\n") << "5" << "1"
                                        << QStringList{"1", "16", "2"};
    // With ten channels the two channel boxes stay at their start text 01, as they do with zero
    // channels. In the row with one channel they show 1. The negative module count passes through
    // unchanged.
    QTest::newRow("tenChannelsKeepStartText") << QByteArray("10,250,100,-3\r\n") << "250" << "01"
                                              << QStringList{"10", "100", "-3"};
    QTest::newRow("zeroChannels") << QByteArray("0,1,2,0\r\n") << "1" << "01"
                                  << QStringList{"0", "2", "0"};
}

void TestStartUp::boxesFromModuleSettings()
{
    QFETCH(QByteArray, modSet);
    QFETCH(QString, address);
    QFETCH(QString, channelBoxes);
    QFETCH(QStringList, frame17);
    Started s(1, 19200, modSet);
    QVERIFY(s.start());
    // The one device address from ModSet.set is expected in five boxes, among them the first of
    // the txtSetID group.
    for (const char *box : {"txtStationID", "txtObjStationID", "txtSetID(0)", "txtSta", "txtDoADDress"})
        QCOMPARE(s.text(QString::fromLatin1(box)), address);
    QCOMPARE(s.text(QStringLiteral("txtObjChnid")), channelBoxes);
    QCOMPARE(s.text(QStringLiteral("txtChnId")), channelBoxes);
    QCOMPARE((QStringList{s.text("txtChnnelNum"), s.text("txtMaxofSensor"), s.text("txtModuleNum")}),
             frame17);
    // The data length box starts with the sensor count, the second entry of frame17 and the third
    // field of the file.
    QCOMPARE(s.text(QStringLiteral("txtDataLength")), frame17.at(1));
    // Boxes start-up does not name keep their start text.
    QCOMPARE(s.text(QStringLiteral("txtSetID(1)")), QStringLiteral("1"));
    QCOMPARE(s.window->moduleSettings().ModuleCount, frame17.at(2).toShort());
    QVERIFY(s.window->state().PortOk);
}

void TestStartUp::portFromCommSettings_data()
{
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("baud");
    QTest::addColumn<QString>("portEntry");
    QTest::addColumn<bool>("opened");
    QTest::addColumn<QString>("baudEntry");
    QTest::newRow("port3At9600") << 3 << 9600 << "COM3" << true << "9600";
    QTest::newRow("port4At19200") << 4 << 19200 << "COM4" << true << "19200";
    // The search covers port 16 but not 17, which the last row checks.
    QTest::newRow("port16IsSearched") << 16 << 19200 << "COM16" << true << "19200";
    // An unlisted rate selects no entry: the list keeps showing its start text.
    QTest::newRow("baud4800SelectsNoEntry") << 1 << 4800 << "COM1" << true << "19200";
    // COM4 is the start text of the list here and not a found port; the row port4At19200 shows the
    // same text with a real selection. The check of the selected index tells the two apart.
    QTest::newRow("port0SelectsNoEntry") << 0 << 19200 << "COM4" << false << "19200";
    QTest::newRow("port17IsNotSearched") << 17 << 19200 << "COM4" << false << "19200";
}

void TestStartUp::portFromCommSettings()
{
    QFETCH(int, port);
    QFETCH(int, baud);
    QFETCH(QString, portEntry);
    QFETCH(bool, opened);
    QFETCH(QString, baudEntry);
    Started s(port, baud, "1,1,2,2\r\n");
    QVERIFY(s.start());
    // The state keeps the numbers from the file even when no port was opened: 17 stays 17.
    QCOMPARE(s.window->state().PortNumber, qint16(port));
    QCOMPARE(s.window->state().BaudRate, qint16(baud));
    QCOMPARE(s.shown(QStringLiteral("Combo1")), portEntry);
    QCOMPARE(s.selected(QStringLiteral("Combo1")) >= 0, opened);
    QCOMPARE(s.shown(QStringLiteral("Combo2")), baudEntry);
    // A rate other than 9600 or 19200 leaves the list without a selection, as the row with 4800
    // shows.
    QCOMPARE(s.selected(QStringLiteral("Combo2")) >= 0, baud == 9600 || baud == 19200);
    QCOMPARE(s.window->context().port->portOpen(), opened);
    // The line runs at the file's rate even when the list offers no entry for it.
    QCOMPARE(s.window->context().port->settings(), QStringLiteral("%1,N,8,1").arg(baud));
    // PortOk is expected in every row, including ports 0 and 17 where nothing was opened, so it
    // must not be read as a sign of an open port.
    QVERIFY(s.window->state().PortOk);
}

void TestStartUp::userListInFileOrder()
{
    Started s(1, 19200, "1,1,2,2\r\n");
    // The names are out of alphabetical order on purpose of the check: a sorted list would give a,
    // b, c and fail.
    s.dir.write(app::kLoginFile, "\"c\",\"1\"\r\n\"a\",\"2\"\r\n\"b\",\"3\"\r\n");
    // Set before start-up, which must load the table without resetting the current user.
    s.users.CurrentUser = QStringLiteral("a");
    QVERIFY(s.start());
    QCOMPARE(s.listed(), (QStringList{"c", "a", "b"}));
    QCOMPARE(s.users.UserCount, qint16(3));
    // Index 2 is the third line of the file, so the table counts from 0.
    QCOMPARE(s.users.UserPasswords.at(2), QStringLiteral("3"));
    QCOMPARE(s.users.CurrentUser, QStringLiteral("a"));
}

void TestStartUp::missingLoginFileGivesEmptyList()
{
    // The fixture leaves the login file out, and start-up still succeeds with no users.
    Started s(1, 19200, "1,1,2,2\r\n");
    QVERIFY(s.start());
    QCOMPARE(s.listed(), QStringList());
    QCOMPARE(s.users.UserCount, qint16(0));
}

void TestStartUp::stopsOnBadSettingsFile_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("content"); // empty: the file is missing
    QTest::addColumn<bool>("blocked");       // a folder in the file's place
    QTest::addColumn<int>("hostile");        // -1, or a testsupport::Hostile in the file's place
    QTest::addColumn<QString>("said");       // the one message before the login window's own
    using testsupport::Hostile;
    QTest::newRow("commSetMissing") << "comm.set" << QByteArray() << false << -1 << QString();
    QTest::newRow("commSetUnreadable") << "comm.set" << QByteArray() << true << -1 << QString();
    // 38400 does not fit a signed 16-bit number, whose highest value is 32767, so the whole file
    // is refused.
    QTest::newRow("commSetBaudAbove16Bits") << "comm.set" << QByteArray("1,38400\r\n") << false << -1 << QString();
    QTest::newRow("commSetFifo") << "comm.set" << QByteArray() << false << int(Hostile::Fifo)
                                 << QStringLiteral("comm.set 是命名管道（FIFO），不是普通文件，未读取");
    QTest::newRow("commSetLinkToDevice") << "comm.set" << QByteArray() << false << int(Hostile::LinkToDevice)
                                         << QStringLiteral("comm.set 是设备，不是普通文件，未读取");
    QTest::newRow("modSetMissing") << "ModSet.set" << QByteArray() << false << -1 << QString();
    QTest::newRow("modSetUnreadable") << "ModSet.set" << QByteArray() << true << -1 << QString();
    QTest::newRow("modSetBelow16Bits") << "ModSet.set" << QByteArray("1,1,-40000,2\r\n") << false << -1 << QString();
    QTest::newRow("modSetThreeFields") << "ModSet.set" << QByteArray("1,1,2\r\n") << false << -1 << QString();
    QTest::newRow("modSetDevice") << "ModSet.set" << QByteArray() << false << int(Hostile::Device)
                                  << QStringLiteral("是设备，不是普通文件，未读取");
    QTest::newRow("modSetLinkToFifo") << "ModSet.set" << QByteArray() << false << int(Hostile::LinkToFifo)
                                      << QStringLiteral("ModSet.set 是命名管道（FIFO），不是普通文件，未读取");
}

void TestStartUp::stopsOnBadSettingsFile()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, content);
    QFETCH(bool, blocked);
    QFETCH(int, hostile);
    QFETCH(QString, said);
    // Start from a folder that works, then spoil one file, so that a failure can be traced to that
    // file.
    Started s(1, 19200, "1,1,2,2\r\n");
    QFile::remove(s.dir.file(file));
    // Declared outside the branches because the checks after start-up still ask it whether the
    // file was waited on or changed. It stays empty in the rows without a hostile file.
    std::unique_ptr<testsupport::HostileFile> other;
    if (blocked)
        QVERIFY(s.dir.blockWith(file));
    else if (hostile >= 0)
        other = std::make_unique<testsupport::HostileFile>(s.dir.path(), file, testsupport::Hostile(hostile));
    else if (!content.isEmpty())
        s.dir.write(file, content);
    QVERIFY(!s.start());
    if (said.isEmpty()) {
        QCOMPARE(s.prompt.texts(), QStringList());
    } else {
        QCOMPARE(s.prompt.texts().size(), 1);
        // The message may begin with a path that differs from run to run, so just its end is
        // compared.
        QVERIFY2(s.prompt.texts().first().endsWith(said), qPrintable(s.prompt.texts().first()));
        // Opening a FIFO for reading can block until a writer comes, so start-up must recognise
        // one without waiting on it. A row that gives a message must also give a hostile kind, or
        // there is no object to ask here.
        QVERIFY(!other->fifoWaitedOn());
        QVERIFY(other->unchanged());
    }
    QVERIFY(!s.window->state().PortOk);
    QVERIFY(!s.window->context().port->portOpen());
    // A stopped start-up must not leave a login file behind either.
    QVERIFY(!s.dir.exists(app::kLoginFile));
}

QTEST_MAIN(TestStartUp)
#include "tst_startup.moc"
