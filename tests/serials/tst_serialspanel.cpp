// SPDX-License-Identifier: GPL-3.0-or-later
// The serial-number buttons of the real main window against a module played on a pty: the
// bytes each request puts on the line, what replies do to the window, the files, the refusals.

#include "hex.h"
#include "modbus/framecodec.h"
#include "ptywindow.h"
#include "serials/serialframes.h"
#include "serials/serialspanel.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

using testsupport::hex;
using testsupport::PtyWindow;
using serials::SerialTables;

namespace {

// Looks up the panel inside the window, giving access to its tables and to WriteSensorSerial(),
// which the tests call without a button.
serials::SerialsPanel *panel(const PtyWindow &w)
{
    return w.window->findChild<serials::SerialsPanel *>();
}

// Title of the warnings about boxes, entries and failed saves. The import failure message below
// comes without a title, and the tests check that too.
const QString Warn = QStringLiteral("系统提示");
const QString ImportFailure = QStringLiteral("输入的文件数据格式有误！请检查");

// A read reply for count positions whose eight bytes each hold first + position - 1.
QByteArray readReply(int count, int first = 1)
{
    QByteArray reply = hex("01 22 02");
    for (int p = 0; p < count; ++p)
        reply += QByteArray(8, char(first + p));
    return reply + hex("00 00");
}

// The text that readReply's bytes for one position turn into: line(0x1F) is "1F" eight times with
// spaces between.
QString line(int value)
{
    return QStringList(8, rtu::FormatHex(quint8(value))).join(QLatin1Char(' '));
}

// Builds an import file in the form the save writes: the number of entries, then one quoted entry
// a line, with CR LF after each. The count follows the list, so a test that wants a wrong count
// has to replace it afterwards.
QByteArray savedFile(const QStringList &entries)
{
    QByteArray content = QByteArray::number(entries.size()) + "\r\n";
    for (const QString &e : entries)
        content += '"' + e.toLatin1() + "\"\r\n";
    return content;
}

// Whether this process holds a descriptor open on path.
bool holdsOpen(const QString &path)
{
    // The links under /proc/self/fd name resolved paths, so the path has to be made canonical
    // before comparing. Otherwise a symbolic link in the temporary folder's path would hide a
    // match.
    const QString target = QFileInfo(path).canonicalFilePath();
    for (const QFileInfo &fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::Files))
        if (fd.symLinkTarget() == target)
            return true;
    return false;
}

// Entry i has base + i as its second byte and i as its last: entry 3 with base 0 is "28 03 00 00
// 00 00 00 03". Distinct entries let a test tell from the sent bytes which one was written.
QStringList generated(int count, int base = 0)
{
    QStringList entries;
    for (int i = 1; i <= count; ++i)
        entries << QStringLiteral("28 %1 00 00 00 00 00 %2").arg(base + i, 2, 16, QLatin1Char('0'))
                       .arg(i, 2, 16, QLatin1Char('0')).toUpper();
    return entries;
}

} // namespace

// Tests set boxes, click a button or call the panel, read the request at the other end of the port
// and answer it. Replies come in through the event loop, so their effects are awaited with
// QTRY_COMPARE, while prompts and box changes made by a click are checked directly. A new window
// for each row keeps timers, tables and link state apart.
class TestSerialsPanel : public QObject {
    Q_OBJECT
private slots:
    void readRequest_data();
    void readRequest();
    void readReplyTwoPositions();
    void readTwentyShowsSixteen();
    void saveAfterTwoReads();
    void saveBeforeAnyRead();
    void saveAboveSixtyFour();
    void saveNameRule_data();
    void saveNameRule();
    void saveAppendedNameAsksFirst();
    void saveCancelledOrFailing();
    void importSavedFile();
    void importFailures_data();
    void importFailures();
    void writeRequest_data();
    void writeRequest();
    void writeJudgement_data();
    void writeJudgement();
    void writeReplyInPieces();
    void writeFirst();
    void writeNext_data();
    void writeNext();
    void writeEntryRefused();
    void walk_data();
    void walk();
    void walkStops();
    void readIn();
    void readInShortReply_data();
    void readInShortReply();
    void search_data();
    void search();
    void channelBoxZero_data();
    void channelBoxZero();
    void boxRefusals_data();
    void boxRefusals();
    void buttonsStopLoops_data();
    void buttonsStopLoops();

private:
    void import(PtyWindow &w, const QByteArray &content);
};

// Writes the content to in.txt, makes the scripted dialog return that name and clicks the open
// button. Callers look at the result right after the call, so the import has to be finished within
// the click. A failed QVERIFY here leaves just this helper; the calling test runs on.
void TestSerialsPanel::import(PtyWindow &w, const QByteArray &content)
{
    QVERIFY(w.dir.write(QStringLiteral("in.txt"), content));
    w.dialog->nextFileName = w.dir.file(QStringLiteral("in.txt"));
    w.click(QStringLiteral("cmdOpenFile"));
}

void TestSerialsPanel::readRequest_data()
{
    QTest::addColumn<QString>("count");
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<int>("threshold");
    QTest::newRow("0122020100 10A879") << QStringLiteral("16") << hex("01 22 02 01 00 10 A8 79") << 133;
    QTest::newRow("0122020100 022874") << QStringLiteral("2") << hex("01 22 02 01 00 02 28 74") << 21;
    // The count is cut and not rounded: 2.9 asks for two positions and waits for 5 + 2 × 8 = 21
    // bytes. The search button rounds its count instead.
    QTest::newRow("2.9 sent as 2") << QStringLiteral("2.9") << hex("01 22 02 01 00 02 28 74") << 21;
}

// Checks the request on the line together with the state that decides how its answer is handled:
// CommandKind selects the handling, and ReplyLength and the port's threshold have to agree for the
// answer to be taken whole.
void TestSerialsPanel::readRequest()
{
    QFETCH(QString, count);
    QFETCH(QByteArray, frame);
    QFETCH(int, threshold);
    PtyWindow w;
    QVERIFY(w.started);
    // Without an open port the later checks would fail as mere timeouts, so the reason for a
    // failed open is printed here.
    QVERIFY2(w.port()->portOpen(), qPrintable(w.port()->lastOpenError() + w.port()->deviceName()));
    w.set(QStringLiteral("txtChnId"), QStringLiteral("01"));
    w.set(QStringLiteral("TXTsensorID"), count);
    w.click(QStringLiteral("cmdReadSensorID"));
    QCOMPARE(w.receive(8), frame);
    QCOMPARE(w.link().CommandKind, qint16(3));
    QCOMPARE(int(w.link().ReplyLength), threshold);
    QCOMPARE(w.port()->rThreshold(), threshold);
    QCOMPARE(w.command(), rtu::commandText(frame));
    QCOMPARE(kit::textColor(w.named(QStringLiteral("txtValue1(15)"))), QColor(255, 0, 0));
    QVERIFY(w.prompt.calls.isEmpty());
}

void TestSerialsPanel::readReplyTwoPositions()
{
    PtyWindow w;
    w.set(QStringLiteral("TXTsensorID"), QStringLiteral("2"));
    w.click(QStringLiteral("cmdReadSensorID"));
    // The whole request is taken from the line before answering, so the reply can't overtake it.
    QCOMPARE(w.receive(8).size(), 8);
    // Three header bytes, two times eight serial bytes and two more make the 21 bytes waited for.
    // The last two, 5A A5, are no part of the listing.
    w.reply(hex("01 22 02 28 FF 0A 0F 00 78 9A BC 01 02 03 04 05 06 07 08 5A A5"));
    QTRY_COMPARE(w.sn(), QStringLiteral("01:   28 FF 0A 0F 00 78 9A BC\n"
                                        "02:   01 02 03 04 05 06 07 08\n"));
    QCOMPARE(panel(w)->tables().SensorLines[1], QStringLiteral("28 FF 0A 0F 00 78 9A BC"));
    QCOMPARE(panel(w)->tables().SensorLines[2], QStringLiteral("01 02 03 04 05 06 07 08"));
    // Two positions were asked for, so the third must stay untouched.
    QVERIFY(panel(w)->tables().SensorLines[3].isEmpty());
}

// All 165 bytes are waited for and taken, but the listing ends at 16, and positions from 17 on
// aren't stored either.
void TestSerialsPanel::readTwentyShowsSixteen()
{
    PtyWindow w;
    w.set(QStringLiteral("TXTsensorID"), QStringLiteral("20"));
    w.click(QStringLiteral("cmdReadSensorID"));
    QCOMPARE(w.receive(8).size(), 8);
    QCOMPARE(int(w.link().ReplyLength), 165);
    w.reply(readReply(20));
    QTRY_COMPARE(w.sn().count(QLatin1Char('\n')), 16);
    QVERIFY(w.sn().endsWith(QStringLiteral("16:   ") + line(16) + QLatin1Char('\n')));
    QVERIFY(panel(w)->tables().SensorLines[17].isEmpty());
}

// The second read is shorter than the first and replaces just the positions it covers. The save
// then writes a mixture: positions 1 to 4 hold 60 to 63 from the second read, and positions 5 to
// 16 hold 14 to 1F from the first.
void TestSerialsPanel::saveAfterTwoReads()
{
    PtyWindow w;
    w.click(QStringLiteral("cmdReadSensorID"));
    w.receive(8);
    w.reply(readReply(16, 0x10));
    // Waits for the last position, so the first reply has been handled before the second request
    // goes out.
    QTRY_COMPARE(panel(w)->tables().SensorLines[16], line(0x1F));
    w.set(QStringLiteral("TXTsensorID"), QStringLiteral("4"));
    w.click(QStringLiteral("cmdReadSensorID"));
    w.receive(8);
    w.reply(readReply(4, 0x60));
    QTRY_COMPARE(panel(w)->tables().SensorLines[1], line(0x60));

    // The folder has to exist before the save, which doesn't create missing folders.
    QVERIFY(QDir(w.dir.path()).mkdir(QStringLiteral("txt")));
    w.dialog->nextFileName = w.dir.file(QStringLiteral("txt/a.txt"));
    w.click(QStringLiteral("cmdSaveSn"));
    QStringList entries;
    for (int p = 1; p <= 16; ++p)
        entries << line(p <= 4 ? 0x60 + p - 1 : 0x10 + p - 1);
    QCOMPARE(w.dir.read(QStringLiteral("txt/a.txt")), savedFile(entries));
    QCOMPARE(w.dialog->InitDir, QDir(w.dir.path()).filePath(QStringLiteral("txt")) + QLatin1Char('/'));
    QCOMPARE(w.dialog->Flags, 2);
    QCOMPARE(w.dialog->Filter, QStringLiteral("txt|*.txt"));
    QVERIFY(w.prompt.calls.isEmpty());

    // Clearing the listing leaves the numbers for a later save.
    w.click(QStringLiteral("cmdClearSn"));
    // The listing is just a view: clearing it empties the box but not SensorLines, from which a
    // save takes its entries.
    QVERIFY(w.sn().isEmpty());
    QCOMPARE(panel(w)->tables().SensorLines[5], line(0x14));
}

void TestSerialsPanel::saveBeforeAnyRead()
{
    // The third number of this setting is the count of sensors for a channel. The save writes that
    // many lines even when no reply has come in yet.
    PtyWindow w("10,1,3,2\r\n");
    w.dialog->nextFileName = w.dir.file(QStringLiteral("b.txt"));
    w.click(QStringLiteral("cmdSaveSn"));
    QCOMPARE(w.dir.read(QStringLiteral("b.txt")), QByteArray("3\r\n\"\"\r\n\"\"\r\n\"\"\r\n"));
}

// The setting allows 100 sensors while a read fills 16. The file still gets 100 entry lines, and
// those from 17 on are empty quotes, also beyond 64.
void TestSerialsPanel::saveAboveSixtyFour()
{
    PtyWindow w("10,1,100,2\r\n");
    w.click(QStringLiteral("cmdReadSensorID"));
    w.receive(8);
    w.reply(readReply(16));
    QTRY_COMPARE(panel(w)->tables().SensorLines[16], line(16));
    w.dialog->nextFileName = w.dir.file(QStringLiteral("c"));
    w.click(QStringLiteral("cmdSaveSn"));
    const QList<QByteArray> lines = w.dir.read(QStringLiteral("c.txt")).split('\n');
    QCOMPARE(lines.size(), 102); // count line, 100 entries, nothing after the last CR LF
    QCOMPARE(lines[0], QByteArray("100\r"));
    QCOMPARE(lines[16], '"' + line(16).toLatin1() + "\"\r");
    QCOMPARE(lines[65], QByteArray("\"\"\r"));
    QCOMPARE(lines[100], QByteArray("\"\"\r"));
    QVERIFY(lines[101].isEmpty());
}

void TestSerialsPanel::saveNameRule_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");
    QTest::newRow("abc") << QStringLiteral("abc") << QStringLiteral("abc.txt");
    QTest::newRow("abc.txt") << QStringLiteral("abc.txt") << QStringLiteral("abc.txt");
    QTest::newRow("abc.TXT") << QStringLiteral("abc.TXT") << QStringLiteral("abc.TXT.txt");
}

// No file of the written name exists beforehand, so the save must not ask anything.
void TestSerialsPanel::saveNameRule()
{
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    PtyWindow w("10,1,1,2\r\n");
    w.dialog->nextFileName = w.dir.file(chosen);
    w.click(QStringLiteral("cmdSaveSn"));
    QCOMPARE(w.dir.read(written), QByteArray("1\r\n\"\"\r\n"));
    QVERIFY(w.prompt.calls.isEmpty());
}

// The dialog returns "abc" but the file written is "abc.txt", a name the dialog hasn't seen.
// Before replacing such a file the panel has to ask itself, and Cancel must leave the old content
// as it was.
void TestSerialsPanel::saveAppendedNameAsksFirst()
{
    PtyWindow w("10,1,1,2\r\n");
    QVERIFY(w.dir.write(QStringLiteral("abc.txt"), "keep me"));
    w.dialog->nextFileName = w.dir.file(QStringLiteral("abc"));

    w.prompt.answer = kit::PromptAnswer::Cancel;
    w.click(QStringLiteral("cmdSaveSn"));
    QCOMPARE(w.prompt.calls.size(), 1);
    QCOMPARE(w.prompt.calls[0].buttons, kit::PromptButtons::OkCancel);
    QVERIFY(w.prompt.calls[0].text.contains(QStringLiteral("abc.txt")));
    QCOMPARE(w.dir.read(QStringLiteral("abc.txt")), QByteArray("keep me"));
    // Nor may the save fall back to the name without the suffix.
    QVERIFY(!w.dir.exists(QStringLiteral("abc")));

    w.prompt.answer = kit::PromptAnswer::Ok;
    w.click(QStringLiteral("cmdSaveSn"));
    QCOMPARE(w.prompt.calls.size(), 2);
    QCOMPARE(w.dir.read(QStringLiteral("abc.txt")), QByteArray("1\r\n\"\"\r\n"));

    // The name the dialog itself returned was asked about there: no second question.
    w.dialog->nextFileName = w.dir.file(QStringLiteral("abc.txt"));
    w.click(QStringLiteral("cmdSaveSn"));
    QCOMPARE(w.prompt.calls.size(), 2);
}

// An empty file name stands for a cancelled dialog: the save ends silently and leaves no file. A
// write that fails is the opposite case and has to be reported with a warning.
void TestSerialsPanel::saveCancelledOrFailing()
{
    PtyWindow w("10,1,1,2\r\n");
    const QStringList before = QDir(w.dir.path()).entryList(QDir::Files);
    w.dialog->nextFileName.clear();
    w.click(QStringLiteral("cmdSaveSn"));
    // Shows that the dialog was really opened, so the unchanged folder comes from the cancel and
    // not from a click without effect.
    QCOMPARE(w.dialog->saves, 1);
    QCOMPARE(QDir(w.dir.path()).entryList(QDir::Files), before);
    QVERIFY(w.prompt.calls.isEmpty());

    QVERIFY(w.dir.blockWith(QStringLiteral("d.txt")));
    w.dialog->nextFileName = w.dir.file(QStringLiteral("d.txt"));
    w.click(QStringLiteral("cmdSaveSn"));
    QCOMPARE(w.prompt.calls.size(), 1);
    QCOMPARE(w.prompt.calls[0].title, Warn);
    QCOMPARE(w.prompt.calls[0].icon, kit::PromptIcon::Warning);
    QVERIFY(w.prompt.calls[0].text.contains(QStringLiteral("保存失败")));
}

void TestSerialsPanel::importSavedFile()
{
    PtyWindow w;
    // A file the save wrote with two sensors per channel, quotes and all.
    import(w, "2\r\n\"28 FF 12 34 56 78 9A BC\"\r\n\"01 02 03 04 05 06 07 08\"\r\n");
    QVERIFY(w.prompt.calls.isEmpty());
    QCOMPARE(w.sn(), QStringLiteral("该设备共有2个通道\n01#: 28 FF 12 34 56 78 9A BC\n"
                                    "02#: 01 02 03 04 05 06 07 08\n"));
    QCOMPARE(panel(w)->tables().ImportedCount, qint16(2));
    // The first entry goes into the eight boxes as well as into the tables, one field to a box, in
    // order.
    const QStringList bytes = QStringLiteral("28 FF 12 34 56 78 9A BC").split(QLatin1Char(' '));
    for (int i = 0; i < 8; ++i)
        QCOMPARE(w.box(kit::indexedName(QStringLiteral("txtSenseSn"), i))->text(), bytes[i]);
    QCOMPARE(w.dialog->Flags, 6156);
    QCOMPARE(w.dialog->Filter, QStringLiteral("序列号文件 (*.txt)|*.txt|所有文件（*）|*.*"));
    QCOMPARE(w.dialog->DialogTitle, QStringLiteral("打开文件"));
    // With CancelError set, a cancelled dialog is reported as an error, and the import shows the
    // same message for it as for a bad file.
    QVERIFY(w.dialog->CancelError);
    QCOMPARE(w.dialog->InitDir, QDir(w.dir.path()).filePath(QStringLiteral("txt")) + QLatin1Char('/'));
}

// Rows with -1 are turned down before anything is shown or stored. The others fail part way, so
// the listing keeps the entries read up to then.
void TestSerialsPanel::importFailures_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<int>("listed"); // -1: txtSn keeps its text
    QTest::newRow("cancel") << QByteArray() << true << -1;
    QTest::newRow("empty file") << QByteArray() << false << -1;
    QTest::newRow("count 99999") << QByteArray("99999\r\n\"28 FF 12 34 56 78 9A BC\"\r\n") << false << -1;
    // The length is given because the bytes contain zeros; without it the array would end at the
    // first one.
    QTest::newRow("not text") << QByteArray("\x01\x00\x02\x00", 4) << false << -1;
    // Replacing "2\r\n" changes just the count line, since the entry lines have a closing quote
    // before their CR LF.
    QTest::newRow("count 3, two serials") << savedFile(generated(2)).replace("2\r\n", "3\r\n") << false << 2;
    // The file really holds 130 entries, so the failure comes from the table's limit of 128 and
    // not from missing lines.
    QTest::newRow("count 130") << savedFile(generated(130)) << false << 128;
}

void TestSerialsPanel::importFailures()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, cancel);
    QFETCH(int, listed);
    PtyWindow w;
    // A marker text, to tell a listing left alone from one that was cleared.
    w.named<QPlainTextEdit>(QStringLiteral("txtSn"))->setPlainText(QStringLiteral("before"));
    if (cancel) {
        w.dialog->nextFileName.clear();
        w.click(QStringLiteral("cmdOpenFile"));
    } else {
        import(w, content);
    }
    QCOMPARE(w.prompt.texts(), QStringList{ImportFailure});
    QVERIFY(w.prompt.calls[0].title.isEmpty());
    if (listed < 0) {
        QCOMPARE(w.sn(), QStringLiteral("before"));
        QCOMPARE(panel(w)->tables().ImportedCount, qint16(0));
    } else {
        // One line end for the count line and one for each listed entry: 3 for the short file, 129
        // for the long one.
        QCOMPARE(w.sn().count(QLatin1Char('\n')), 1 + listed);
    }
    // 40 is the text this box has at start-up, so a failed import hasn't put a serial number into
    // the boxes.
    QCOMPARE(w.box(QStringLiteral("txtSenseSn(0)"))->text(), QStringLiteral("40"));
    // The file must be closed on the failing paths too. After a cancel there is no in.txt to look
    // for.
    if (!cancel)
        QVERIFY(!holdsOpen(w.dir.file(QStringLiteral("in.txt"))));
}

void TestSerialsPanel::writeRequest_data()
{
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QByteArray>("frame");
    // The seven bytes after the position come from the first seven boxes, and BC from the eighth
    // isn't in the frame. The next row puts "1" there and writes some bytes in lower case, with
    // the same result.
    QTest::newRow("01220C010128FF123456789A7D9F00")
        << QStringList{"28", "FF", "12", "34", "56", "78", "9A", "BC"}
        << hex("01 22 0C 01 01 28 FF 12 34 56 78 9A 7D 9F 00");
    QTest::newRow("eighth box changes nothing")
        << QStringList{"28", "ff", "12", "34", "56", "78", "9a", "1"}
        << hex("01 22 0C 01 01 28 FF 12 34 56 78 9A 7D 9F 00");
    // An empty list leaves the boxes as the window set them up: 40, then zeros.
    QTest::newRow("start-up boxes 741E00") << QStringList()
                                          << hex("01 22 0C 01 01 40 00 00 00 00 00 00 74 1E 00");
}

void TestSerialsPanel::writeRequest()
{
    QFETCH(QStringList, boxes);
    QFETCH(QByteArray, frame);
    PtyWindow w;
    for (int i = 0; i < boxes.size(); ++i)
        w.set(kit::indexedName(QStringLiteral("txtSenseSn"), i), boxes[i]);
    // Called directly because the buttons would get in the way: without an import they send
    // nothing, and with one they load an entry over the boxes set here.
    QVERIFY(panel(w)->WriteSensorSerial());
    QCOMPARE(w.receive(15), frame);
    QCOMPARE(w.link().CommandKind, qint16(6));
    QCOMPARE(int(w.link().ReplyLength), 14);
    // The threshold is one below the 14 bytes of ReplyLength, so the port reports data at 13
    // bytes. A reply that pauses just there is treated as empty, as writeReplyInPieces shows.
    QCOMPARE(w.port()->rThreshold(), 13);
    QCOMPARE(w.command(), rtu::commandText(frame));
}

// The same rule as in the frame tests, seen through the window: the position comes from
// txtObjSensorid, and 0x28 in the last byte doesn't count.
void TestSerialsPanel::writeJudgement_data()
{
    QTest::addColumn<QString>("position");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("status");
    QTest::newRow("0x28 at offset 5, position 1") << QStringLiteral("1")
        << hex("01 22 0C 01 01 28 FF 12 34 56 78 9A 7D 9F")
        << QStringLiteral("成功写入01#序列号:01 01 28 FF 12 34 56 78 9A 7D 9F");
    QTest::newRow("0x28 inside, position 7") << QStringLiteral("7")
        << hex("01 22 0C 01 07 28 00 00 00 00 00 00 00 00")
        << QStringLiteral("成功写入07#序列号:01 07 28 00 00 00 00 00 00 00 00");
    QTest::newRow("no 0x28, position 7") << QStringLiteral("7")
        << hex("01 22 0C 01 07 00 00 00 00 00 00 00 00 00")
        << QStringLiteral("写入7 #序列号失败或序列号不正确");
    QTest::newRow("0x28 only last") << QStringLiteral("1")
        << hex("01 22 0C 01 01 00 00 00 00 00 00 00 00 28")
        << QStringLiteral("写入1 #序列号失败或序列号不正确");
}

void TestSerialsPanel::writeJudgement()
{
    QFETCH(QString, position);
    QFETCH(QByteArray, reply);
    QFETCH(QString, status);
    PtyWindow w;
    w.set(QStringLiteral("txtObjSensorid"), position);
    QVERIFY(panel(w)->WriteSensorSerial());
    QCOMPARE(w.receive(15).size(), 15);
    w.reply(reply);
    QTRY_COMPARE(w.lines(QStringLiteral("txtInSN")), status);
    // txtState shows the whole reply, also when the write is judged to have failed; the text in
    // txtInSN begins at offset 3.
    QCOMPARE(w.lines(QStringLiteral("txtState")), rtu::stateText(reply));
}

void TestSerialsPanel::writeReplyInPieces()
{
    // 13 bytes reach the threshold while the reply wants 14: taken as empty, judged not done.
    PtyWindow w;
    w.set(QStringLiteral("txtObjSensorid"), QStringLiteral("3"));
    QVERIFY(panel(w)->WriteSensorSerial());
    QCOMPARE(w.receive(15).size(), 15);
    // The bytes do contain 0x28, so the message of failure can come only from the reply being
    // taken as empty and not from its content.
    w.reply(hex("01 22 0C 01 03 28 00 00 00 00 00 00 00"));
    QTRY_COMPARE(w.lines(QStringLiteral("txtInSN")), QStringLiteral("写入3 #序列号失败或序列号不正确"));
    QVERIFY(w.lines(QStringLiteral("txtState")).isEmpty());
}

// The first button sets the position to 1 and clears the shown command even when nothing has been
// imported, and then stops without a message. After an import it loads entry 1 into the boxes and
// sends it.
void TestSerialsPanel::writeFirst()
{
    PtyWindow w;
    w.set(QStringLiteral("txtObjSensorid"), QStringLiteral("9"));
    w.named<QLineEdit>(QStringLiteral("txtCommand"))->setText(QStringLiteral("old"));
    w.click(QStringLiteral("cmdFirst"));
    QCOMPARE(w.box(QStringLiteral("txtObjSensorid"))->text(), QStringLiteral("1"));
    QVERIFY(w.command().isEmpty());
    QVERIFY(w.prompt.calls.isEmpty());
    QVERIFY(w.receiveFor(100).isEmpty());

    import(w, savedFile({QStringLiteral("28 FF 12 34 56 78 9A BC"), QStringLiteral("28 01 02 03 04 05 06 07")}));
    // A changed box is overwritten: the frame carries 28 from entry 1, not 77.
    w.set(QStringLiteral("txtSenseSn(0)"), QStringLiteral("77"));
    w.click(QStringLiteral("cmdFirst"));
    QCOMPARE(w.receive(15), hex("01 22 0C 01 01 28 FF 12 34 56 78 9A 7D 9F 00"));
    QCOMPARE(w.box(QStringLiteral("txtSenseSn(0)"))->text(), QStringLiteral("28"));
}

// The button steps the position first and then decides what to write. At 16, the maximum, it goes
// back to 1 and sends nothing; at 101 it stays there with a message. Otherwise the new position
// selects the entry, unless it lies past the imported count.
void TestSerialsPanel::writeNext_data()
{
    QTest::addColumn<QString>("position");
    QTest::addColumn<int>("imported");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("writtenPosition"); // 0: nothing sent
    QTest::addColumn<int>("writtenEntry");
    QTest::newRow("at 16 of 16: back to 1, nothing sent") << QStringLiteral("16") << 20
                                                          << QStringLiteral("1") << QString() << 0 << 0;
    QTest::newRow("at 101: last one") << QStringLiteral("101") << 20 << QStringLiteral("101")
                                      << QStringLiteral("已是最后一个了") << 0 << 0;
    // The position has already moved on to 2 when the missing import is noticed, and it isn't set
    // back.
    QTest::newRow("before any import") << QStringLiteral("1") << 0 << QStringLiteral("2")
                                       << QStringLiteral("请按正确的格式，先导入正确的传感器序列号") << 0 << 0;
    QTest::newRow("at 3: writes entry 4") << QStringLiteral("3") << 20 << QStringLiteral("4") << QString() << 4 << 4;
    // The box keeps its fraction, 2.5 + 1 = 3.5, while the position sent and the entry used are
    // cut to 3.
    QTest::newRow("2.5 steps to 3.5, writes entry 3") << QStringLiteral("2.5") << 20
                                                      << QStringLiteral("3.5") << QString() << 3 << 3;
    // With five entries, the step from 5 leads to 6, which has no entry, so both position and
    // entry start again at 1.
    QTest::newRow("past the last entry: entry 1 at 1") << QStringLiteral("5") << 5
                                                       << QStringLiteral("1") << QString() << 1 << 1;
}

void TestSerialsPanel::writeNext()
{
    QFETCH(QString, position);
    QFETCH(int, imported);
    QFETCH(QString, after);
    QFETCH(QString, message);
    QFETCH(int, writtenPosition);
    QFETCH(int, writtenEntry);
    PtyWindow w;
    const QStringList entries = generated(imported);
    if (imported > 0)
        import(w, savedFile(entries));
    QVERIFY(w.prompt.calls.isEmpty());
    w.set(QStringLiteral("txtObjSensorid"), position);
    w.click(QStringLiteral("cmdWriteNext"));
    QCOMPARE(w.box(QStringLiteral("txtObjSensorid"))->text(), after);
    QCOMPARE(w.prompt.texts(), message.isEmpty() ? QStringList() : QStringList{message});
    if (message == QStringLiteral("已是最后一个了"))
        QCOMPARE(w.prompt.calls[0].buttons, kit::PromptButtons::OkCancel);
    if (writtenPosition == 0) {
        QVERIFY(w.receiveFor(100).isEmpty());
        return;
    }
    const QByteArray sent = w.receive(15);
    QCOMPARE(sent.size(), 15);
    // Byte 4 of the frame is the position. It is checked on its own first, to make a wrong step
    // easy to read in the output.
    QCOMPARE(int(quint8(sent[4])), writtenPosition);
    // Positions and table entries count from 1, the list from 0.
    const auto bytes = serials::serialBytes(entries[writtenEntry - 1]);
    QVERIFY(bytes);
    QCOMPARE(sent, serials::writeSerialRequest(1, 1, quint8(writtenPosition), *bytes));
}

void TestSerialsPanel::writeEntryRefused()
{
    // Entry 2 has seven fields, entry 3 a byte that is not hexadecimal: refused, nothing sent,
    // and the boxes keep the whole previous serial number.
    PtyWindow w;
    import(w, savedFile({QStringLiteral("28 FF 12 34 56 78 9A BC"), QStringLiteral("28 01 02 03 04 05 06"),
                         QStringLiteral("28 01 02 03 04 05 06 XY")}));
    // The button steps before it writes, so 1 leads to entry 2 and 2 to entry 3.
    for (const QString &position : {QStringLiteral("1"), QStringLiteral("2")}) {
        w.prompt.calls.clear();
        w.set(QStringLiteral("txtObjSensorid"), position);
        w.click(QStringLiteral("cmdWriteNext"));
        QCOMPARE(w.prompt.calls.size(), 1);
        QCOMPARE(w.prompt.calls[0].title, Warn);
        QVERIFY(w.receiveFor(100).isEmpty());
        // FF belongs to entry 1, while the bad entries have 01 at this place. An entry must
        // therefore be checked as a whole before its first field goes into a box.
        QCOMPARE(w.box(QStringLiteral("txtSenseSn(1)"))->text(), QStringLiteral("FF"));
    }
}

// Two limits can end the walk: the imported count, with 5 entries, or the 16 sensors of the
// setting, with 20. The box ends one past the last position written.
void TestSerialsPanel::walk_data()
{
    QTest::addColumn<int>("imported");
    QTest::addColumn<int>("lastWritten");
    QTest::addColumn<QString>("endBox");
    QTest::newRow("count 5 of 16 ends at 6") << 5 << 5 << QStringLiteral("6");
    QTest::newRow("count 20 of 16 ends at 17") << 20 << 16 << QStringLiteral("17");
}

// Starting the walk sets the position to 1, and each tick steps before it writes. The first frame
// is thus for position 2, and 5 entries give four writes. Past the last one the timer stops, and a
// single message reports the end.
void TestSerialsPanel::walk()
{
    QFETCH(int, imported);
    QFETCH(int, lastWritten);
    QFETCH(QString, endBox);
    PtyWindow w;
    const QStringList entries = generated(imported);
    import(w, savedFile(entries));
    w.set(QStringLiteral("txtTimer5"), QStringLiteral("20"));
    w.click(QStringLiteral("cmdWriteAllSn"));
    QCOMPARE(w.box(QStringLiteral("txtObjSensorid"))->text(), QStringLiteral("1"));
    QCOMPARE(w.timer(QStringLiteral("Timer5"))->interval(), 20);

    // Enabling the loops now shows that the ticks leave them alone.
    w.timer(QStringLiteral("Timer7"))->setEnabled(true);
    w.timer(QStringLiteral("Timer2"))->setEnabled(true);

    // The module acknowledges every write, as a real one does: the next tick's write then
    // goes out at once instead of after the write's exchange has run out.
    const int writes = lastWritten - 1;
    for (int k = 0; k < writes; ++k) {
        const int position = k + 2;
        const auto bytes = serials::serialBytes(entries[position - 1]);
        // Comparing whole frames in sequence shows that no position is skipped, repeated or paired
        // with the wrong entry.
        QCOMPARE(w.receive(15, 5000), serials::writeSerialRequest(1, 1, quint8(position), *bytes));
        const auto &b = *bytes;
        w.reply(rtu::buildFrame({1, 0x22, 1, quint8(position), b[0], b[1], b[2], b[3], b[4], b[5],
                                 b[6], b[7]}));
    }
    QVERIFY(w.receiveFor(100).isEmpty());
    QTRY_COMPARE(w.prompt.texts(), QStringList{QStringLiteral("操作结束")});
    QCOMPARE(w.prompt.calls[0].buttons, kit::PromptButtons::OkCancel);
    QCOMPARE(w.box(QStringLiteral("txtObjSensorid"))->text(), endBox);
    // For this timer an interval of 0 means stopped. It has to be back at 0, or the message would
    // come again with the next tick.
    QCOMPARE(w.timer(QStringLiteral("Timer5"))->interval(), 0);
    QVERIFY(w.timer(QStringLiteral("Timer7"))->enabled());
    QVERIFY(w.timer(QStringLiteral("Timer2"))->enabled());
    QVERIFY(w.receiveFor(100).isEmpty());
}

// Goes through the ways a walk is kept from starting or brought to an end. The cases share one
// window, so the prompts are cleared between them and the position and interval boxes are set
// again.
void TestSerialsPanel::walkStops()
{
    PtyWindow w;
    // Before any import the walk does not start, whatever the interval box holds.
    for (const QString &interval : {QStringLiteral("2000"), QStringLiteral("abc")}) {
        w.prompt.calls.clear();
        w.set(QStringLiteral("txtObjSensorid"), QStringLiteral("7"));
        w.set(QStringLiteral("txtTimer5"), interval);
        w.click(QStringLiteral("cmdWriteAllSn"));
        // The import is checked before the interval: "abc" gives the message about the import and
        // not the one about the time. The position has been set to 1 by then.
        QCOMPARE(w.prompt.texts(), QStringList{QStringLiteral("请按正确的格式，先导入正确的传感器序列号")});
        QCOMPARE(w.box(QStringLiteral("txtObjSensorid"))->text(), QStringLiteral("1"));
        QCOMPARE(w.timer(QStringLiteral("Timer5"))->interval(), 0);
    }

    import(w, savedFile(generated(10)));
    w.prompt.calls.clear();
    // 65535 is the highest interval accepted, so 70000 is refused before the timer starts.
    w.set(QStringLiteral("txtTimer5"), QStringLiteral("70000"));
    w.click(QStringLiteral("cmdWriteAllSn"));
    QCOMPARE(w.prompt.texts(), QStringList{QStringLiteral("定时时长必须是0到65535之间的数字，请检查后再操作")});
    QCOMPARE(w.timer(QStringLiteral("Timer5"))->interval(), 0);

    // A tick that meets a bad channel box ends the walk with one message.
    w.prompt.calls.clear();
    w.set(QStringLiteral("txtTimer5"), QStringLiteral("20.4"));
    w.set(QStringLiteral("txtObjChannelID"), QStringLiteral("x"));
    w.click(QStringLiteral("cmdWriteAllSn"));
    // 20.4 becomes 20 ms. The walk does start, since the channel box isn't looked at until a tick
    // builds its request.
    QCOMPARE(w.timer(QStringLiteral("Timer5"))->interval(), 20);
    QTRY_COMPARE(w.prompt.calls.size(), 1);
    QCOMPARE(w.prompt.calls[0].text, QStringLiteral("通道号必须是0到255之间的数字，请检查后再操作"));
    // A refused write has to stop the timer, or the same message would appear every 20 ms.
    QCOMPARE(w.timer(QStringLiteral("Timer5"))->interval(), 0);
    QVERIFY(w.receiveFor(100).isEmpty());

    // Stop: the box keeps its position.
    w.set(QStringLiteral("txtObjChannelID"), QStringLiteral("01"));
    w.set(QStringLiteral("txtTimer5"), QStringLiteral("30"));
    w.click(QStringLiteral("cmdWriteAllSn"));
    // Two frames of 15 bytes, so the walk is under way when it is stopped. No reply is given here,
    // so the second frame has to wait for the first exchange to run out, which is why the time
    // limit is long.
    QCOMPARE(w.receive(30, 5000).size(), 30);
    w.click(QStringLiteral("cmdStopWrite"));
    QCOMPARE(w.timer(QStringLiteral("Timer5"))->interval(), 0);
    const QString stoppedAt = w.box(QStringLiteral("txtObjSensorid"))->text();
    // 100 ms are more than three ticks of 30 ms, enough for a timer that still ran to move the
    // position.
    w.receiveFor(100);
    QCOMPARE(w.box(QStringLiteral("txtObjSensorid"))->text(), stoppedAt);
}

// The request takes the position shown in the box and then the box moves on, from 1 to 2 and, with
// two sensors set, back to 1. The second request therefore has to carry position 2.
void TestSerialsPanel::readIn()
{
    PtyWindow w("10,1,2,2\r\n");
    w.click(QStringLiteral("cmdAutoInput"));
    QCOMPARE(w.receive(8), hex("01 22 01 01 01 04 A9 A2"));
    QCOMPARE(w.link().CommandKind, qint16(2));
    // Three header bytes, eight of serial number and two of CRC. The threshold has the same value,
    // unlike for a write.
    QCOMPARE(int(w.link().ReplyLength), 13);
    QCOMPARE(w.port()->rThreshold(), 13);
    QCOMPARE(w.command(), QStringLiteral("01 22 01 01 01 04 A9 A2 "));
    QCOMPARE(w.box(QStringLiteral("txtSensorReadID"))->text(), QStringLiteral("2"));
    QCOMPARE(kit::textColor(w.named(QStringLiteral("txtValue1(0)"))), QColor(255, 0, 0));

    w.reply(hex("01 22 01 28 FF 12 34 56 78 9A 0A 00 00"));
    QTRY_COMPARE(w.sn(), QStringLiteral("写入成功,序列号为： 28 FF 12 34 56 78 9A 0A"));

    // At MaxSensors the position starts again at 1.
    w.click(QStringLiteral("cmdAutoInput"));
    QCOMPARE(w.receive(8), serials::readInRequest(1, 1, 2));
    QCOMPARE(w.box(QStringLiteral("txtSensorReadID"))->text(), QStringLiteral("1"));
}

void TestSerialsPanel::readInShortReply_data()
{
    QTest::addColumn<int>("replyLength");
    QTest::addColumn<QString>("state");
    // Five bytes taken as the reply: shorter than the serial number it should carry.
    QTest::newRow("5-byte reply") << 5 << QStringLiteral(" 01 22 01 28 FF");
    // Five of 13 bytes buffered when the event comes: the reply is taken as empty.
    QTest::newRow("empty reply") << 13 << QString();
}

// A reply too short for a serial number must leave txtSn as it was, whether the five bytes are
// handed over as a reply or taken as empty.
void TestSerialsPanel::readInShortReply()
{
    QFETCH(int, replyLength);
    QFETCH(QString, state);
    PtyWindow w;
    w.named<QPlainTextEdit>(QStringLiteral("txtSn"))->setPlainText(QStringLiteral("kept"));
    w.click(QStringLiteral("cmdAutoInput"));
    QCOMPARE(w.receive(8).size(), 8);
    // A text that differs from both expected ones: with the box empty from the start, the second
    // row would pass before any reply had been handled.
    w.named<QPlainTextEdit>(QStringLiteral("txtState"))->setPlainText(QStringLiteral("before"));
    // The click sets length and threshold itself, so they are changed after it and before the
    // reply. With the threshold at 5, five bytes are enough to raise the receive event.
    w.link().ReplyLength = qint16(replyLength);
    w.port()->setRThreshold(5);
    w.reply(hex("01 22 01 28 FF"));
    QTRY_COMPARE(w.lines(QStringLiteral("txtState")), state);
    QCOMPARE(w.sn(), QStringLiteral("kept"));
}

// Halves go to the even neighbour: 2.5 is sent as 2 and 3.5 as 4. The reply length follows the
// rounded count, 5 + 4 = 9 for the last row.
void TestSerialsPanel::search_data()
{
    QTest::addColumn<QString>("count");
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<int>("replyLength");
    QTest::newRow("01060C0101011B0A00") << QStringLiteral("01") << hex("01 06 0C 01 01 01 1B 0A 00") << 6;
    QTest::newRow("2.5 sent as 2") << QStringLiteral("2.5") << serials::searchRequest(1, 1, 2) << 7;
    QTest::newRow("3.5 sent as 4") << QStringLiteral("3.5") << serials::searchRequest(1, 1, 4) << 9;
}

void TestSerialsPanel::search()
{
    QFETCH(QString, count);
    QFETCH(QByteArray, frame);
    QFETCH(int, replyLength);
    PtyWindow w;
    w.set(QStringLiteral("txtSearchNum"), count);
    w.click(QStringLiteral("cmdAutoSearch"));
    QCOMPARE(w.receive(9), frame);
    // Nine bytes go out but the command box shows eight, without the closing 00.
    QCOMPARE(w.command(), rtu::commandText(frame.left(8)));
    QCOMPARE(w.link().CommandKind, qint16(10));
    QCOMPARE(int(w.link().ReplyLength), replyLength);
    QCOMPARE(w.port()->rThreshold(), replyLength);
}

// The second box of most rows holds something that would be refused on its own. The message about
// the channel must come all the same, so the zero test runs before the number checks. The search
// takes this test from txtObjChnid, whatever its own channel box says.
void TestSerialsPanel::channelBoxZero_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("box");  // another box of the request
    QTest::addColumn<QString>("text"); // and what it holds
    QTest::newRow("read-in") << QStringLiteral("cmdAutoInput") << 2 << QStringLiteral("txtSensorReadID")
                             << QStringLiteral("1");
    QTest::newRow("read-in, position not a number") << QStringLiteral("cmdAutoInput") << 2
                                                    << QStringLiteral("txtSensorReadID") << QStringLiteral("abc");
    QTest::newRow("search, whatever its own channel") << QStringLiteral("cmdAutoSearch") << 10
                                                      << QStringLiteral("txtSearchChannel") << QStringLiteral("5");
    QTest::newRow("search, its own channel not a number") << QStringLiteral("cmdAutoSearch") << 10
                                                          << QStringLiteral("txtSearchChannel") << QStringLiteral("x");
    QTest::newRow("search, count 300") << QStringLiteral("cmdAutoSearch") << 10
                                       << QStringLiteral("txtSearchNum") << QStringLiteral("300");
}

void TestSerialsPanel::channelBoxZero()
{
    QFETCH(QString, button);
    QFETCH(int, kind);
    QFETCH(QString, box);
    QFETCH(QString, text);
    PtyWindow w;
    // 0.7 counts as zero here: the fraction is cut, while rounding would give channel 1.
    w.set(QStringLiteral("txtObjChnid"), QStringLiteral("0.7"));
    w.set(box, text);
    w.named<QPlainTextEdit>(QStringLiteral("txtState"))->setPlainText(QStringLiteral(" 01"));
    w.click(button);
    QCOMPARE(w.prompt.texts(), QStringList{QStringLiteral("请指定正确的模块及通道编号")});
    QVERIFY(w.prompt.calls[0].title.isEmpty());
    QVERIFY(w.receiveFor(100).isEmpty());
    // The refusal comes after the request has been prepared: CommandKind has changed, txtState is
    // cleared and the values are coloured red, though nothing is sent.
    QCOMPARE(w.link().CommandKind, qint16(kind));
    QVERIFY(w.lines(QStringLiteral("txtState")).isEmpty());
    QCOMPARE(kit::textColor(w.named(QStringLiteral("txtValue1(15)"))), QColor(255, 0, 0));
    // The position moves on just with a request that is sent, so the box keeps its text.
    QCOMPARE(w.box(QStringLiteral("txtSensorReadID"))->text(),
             box == QStringLiteral("txtSensorReadID") ? text : QStringLiteral("1"));
}

void TestSerialsPanel::boxRefusals_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    const QString address = QStringLiteral("设备地址必须是0到255之间的数字，请检查后再操作");
    const QString channel = QStringLiteral("通道号必须是0到255之间的数字，请检查后再操作");
    // QTest turns plain string literals into QString for a QString column, which keeps these rows
    // short.
    QTest::newRow("read: address 256") << "cmdReadSensorID" << "txtSta" << "256" << address;
    QTest::newRow("read: channel abc") << "cmdReadSensorID" << "txtChnId" << "abc" << channel;
    QTest::newRow("read: count -1") << "cmdReadSensorID" << "TXTsensorID" << "-1"
                                    << QStringLiteral("读取序列号总数必须是0到255之间的数字，请检查后再操作");
    QTest::newRow("read-in: empty address") << "cmdAutoInput" << "txtObjStationID" << "" << address;
    QTest::newRow("read-in: position 300") << "cmdAutoInput" << "txtSensorReadID" << "300"
                                           << QStringLiteral("位置编号必须是0到255之间的数字，请检查后再操作");
    // 255.5 lies between 255 and 256 and rounds to the even 256, one above the range. The check
    // therefore applies to the rounded value and not to the text.
    QTest::newRow("search: address 255.5 rounds to 256") << "cmdAutoSearch" << "txtSearchAdd" << "255.5" << address;
    QTest::newRow("search: count x") << "cmdAutoSearch" << "txtSearchNum" << "x"
                                     << QStringLiteral("通道数必须是0到255之间的数字，请检查后再操作");
    // Exponents are read as numbers: 1e3 is 1000 and refused as too large, not as unreadable.
    QTest::newRow("write: channel 1e3") << "cmdWriteNext" << "txtObjChannelID" << "1e3" << channel;
    QTest::newRow("write: position abc") << "cmdWriteNext" << "txtObjSensorid" << "abc"
                                         << QStringLiteral("传感器序号必须是0到255之间的数字，请检查后再操作");
}

// The import comes first because cmdWriteNext would otherwise stop at its message about the
// missing import and not get as far as the boxes.
void TestSerialsPanel::boxRefusals()
{
    QFETCH(QString, button);
    QFETCH(QString, box);
    QFETCH(QString, text);
    QFETCH(QString, message);
    PtyWindow w;
    import(w, savedFile(generated(5)));
    const qint16 kindBefore = w.link().CommandKind;
    w.set(box, text);
    w.click(button);
    QCOMPARE(w.prompt.texts(), QStringList{message});
    QCOMPARE(w.prompt.calls[0].title, Warn);
    QCOMPARE(w.prompt.calls[0].icon, kit::PromptIcon::Warning);
    QVERIFY(w.receiveFor(100).isEmpty());
    // Unlike the refusal in channelBoxZero, these checks run before the link state is touched, so
    // CommandKind keeps its old value.
    QCOMPARE(w.link().CommandKind, kindBefore);
}

void TestSerialsPanel::buttonsStopLoops_data()
{
    QTest::addColumn<QString>("button");
    for (const char *name : {"cmdReadSensorID", "cmdSaveSn", "cmdOpenFile", "cmdFirst", "cmdWriteNext",
                             "cmdWriteAllSn", "cmdAutoInput", "cmdAutoSearch"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

// The click has to stop both polling timers even when the button then gets no further, as with
// cmdWriteNext here, where nothing has been imported.
void TestSerialsPanel::buttonsStopLoops()
{
    QFETCH(QString, button);
    PtyWindow w;
    w.timer(QStringLiteral("Timer7"))->setEnabled(true);
    w.timer(QStringLiteral("Timer2"))->setEnabled(true);
    w.click(button);
    QVERIFY(!w.timer(QStringLiteral("Timer7"))->enabled());
    QVERIFY(!w.timer(QStringLiteral("Timer2"))->enabled());
}

// Needs a full application object because real widgets are created; the two tests of plain
// functions do without one.
QTEST_MAIN(TestSerialsPanel)
#include "tst_serialspanel.moc"
