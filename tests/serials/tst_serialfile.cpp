// SPDX-License-Identifier: GPL-3.0-or-later
// The serial-number text file: what the save writes, how the import reads it back, and the
// files the import refuses. Import fixtures live in tests/serials/data.

#include "serials/serialfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace serials;

namespace {

// Reads a whole test file from the folder named by QT6400_TEST_DATA. A file that can't be opened
// ends the run through qFatal, so no test goes on with empty bytes that might pass for a refused
// import. Some data functions call it too, while their rows are being built.
QByteArray fixture(const QString &name)
{
    QFile file(QDir(qEnvironmentVariable("QT6400_TEST_DATA")).filePath(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

// Eight two-digit fields with single spaces between them: splitting at the space must give the
// texts expected for the boxes.
const QString SerialA = QStringLiteral("28 FF 12 34 56 78 9A BC");
const QString SerialB = QStringLiteral("28 FF 0A 0F 00 78 9A 01");

// Builds the serial number that the numbered fixtures hold for entry i. Both %1 marks are replaced
// by the same two-digit hexadecimal value, so 105 gives "28 69 00 00 00 00 00 69" and an entry
// stored at the wrong index shows up. The fixtures and this formula must be changed together.
QString generated(int i)
{
    return QStringLiteral("28 %1 00 00 00 00 00 %1").arg(i, 2, 16, QLatin1Char('0')).toUpper();
}

} // namespace

// Covers the text file in both directions without a window: content and name of a save, the field
// splitter, then the import built on it. Tests start from fresh SerialTables, so rows can't affect
// each other; importKeepsLaterEntries reuses one table on purpose.
class TestSerialFile : public QObject {
    Q_OBJECT
private slots:
    void savedFile_data();
    void savedFile();
    void txtSuffix_data();
    void txtSuffix();
    void writeReplacesOrReports();
    void fields_data();
    void fields();
    void importSavedFile_data();
    void importSavedFile();
    void importFailures_data();
    void importFailures();
    void importKeepsLaterEntries();
    void importRefuses_data();
    void importRefuses();
    void readImportFileBounds();
};

// The number of entries comes from maxSensors and not from what was read: with 16 lines filled and
// a maximum of 2, just L1 and L2 are written. Positions without a reading still take a line, as an
// empty pair of quotes.
void TestSerialFile::savedFile_data()
{
    QTest::addColumn<int>("maxSensors");
    QTest::addColumn<int>("linesRead");
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("2 of 16 read") << 2 << 16
                                  << QByteArray("2\r\n\"L1\"\r\n\"L2\"\r\n");
    QTest::newRow("before any read") << 3 << 0 << QByteArray("3\r\n\"\"\r\n\"\"\r\n\"\"\r\n");
    QTest::newRow("count line only") << 0 << 16 << QByteArray("0\r\n");
}

void TestSerialFile::savedFile()
{
    QFETCH(int, maxSensors);
    QFETCH(int, linesRead);
    QFETCH(QByteArray, content);
    SerialTables tables;
    for (int p = 1; p <= linesRead; ++p)
        tables.SensorLines[p] = QStringLiteral("L%1").arg(p);
    QCOMPARE(savedFileContent(tables, qint16(maxSensors)), content);
}

// The suffix test is case-sensitive and looks at the end of the name, so both "abc.TXT" and
// "abc.txt.bak" get a further ".txt".
void TestSerialFile::txtSuffix_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");
    QTest::newRow("abc") << QStringLiteral("/d/abc") << QStringLiteral("/d/abc.txt");
    QTest::newRow("abc.txt") << QStringLiteral("/d/abc.txt") << QStringLiteral("/d/abc.txt");
    QTest::newRow("abc.TXT") << QStringLiteral("/d/abc.TXT") << QStringLiteral("/d/abc.TXT.txt");
    QTest::newRow("abc.txt.bak") << QStringLiteral("/d/abc.txt.bak") << QStringLiteral("/d/abc.txt.bak.txt");
}

void TestSerialFile::txtSuffix()
{
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    QCOMPARE(withTxtSuffix(chosen), written);
}

void TestSerialFile::writeReplacesOrReports()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.txt"));
    // The longer content goes first: if the second write didn't cut the file down, the tail of the
    // old text would follow "2\r\n" and fail the comparison.
    QVERIFY(writeSavedFile(path, "long old content\r\n"));
    QVERIFY(writeSavedFile(path, "2\r\n"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("2\r\n"));

    // A folder in the file's place cannot be replaced by a file.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("b.txt")));
    QString error;
    QVERIFY(!writeSavedFile(dir.filePath(QStringLiteral("b.txt")), "2\r\n", &error));
    QVERIFY(!error.isEmpty());
    // A missing folder is reported as a failure and not created. The call also leaves out the
    // error argument, which is optional.
    QVERIFY(!writeSavedFile(dir.filePath(QStringLiteral("missing/c.txt")), "2\r\n"));
}

void TestSerialFile::fields_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("fields");
    QTest::newRow("commas and line ends")
        << QStringLiteral("2\r\nab,cd\r\nef") << QStringList{"2", "ab", "cd", "ef"};
    QTest::newRow("quoted field keeps commas and spaces")
        << QStringLiteral("\"a, b \",c") << QStringList{"a, b ", "c"};
    QTest::newRow("leading blanks skipped, inner kept")
        << QStringLiteral("   28 FF\r\n\t 01") << QStringList{"28 FF", "01"};
    QTest::newRow("text after the closing quote dropped")
        << QStringLiteral("\"ab\"xy,cd") << QStringList{"ab", "cd"};
    // Two delimiters in a row enclose an empty field, and CR LF counts as one delimiter: the blank
    // line after b gives one empty field, not two. At the very end of the text a line end gives
    // none, as a later row shows.
    QTest::newRow("empty fields between delimiters")
        << QStringLiteral("a,,b\r\n\r\nc") << QStringList{"a", "", "b", "", "c"};
    QTest::newRow("lone LF and lone CR end lines")
        << QStringLiteral("a\nb\rc") << QStringList{"a", "b", "c"};
    QTest::newRow("quote never closed runs to the end")
        << QStringLiteral("\"ab,cd") << QStringList{"ab,cd"};
    QTest::newRow("trailing line end gives no field") << QStringLiteral("a\r\n") << QStringList{"a"};
    QTest::newRow("empty") << QString() << QStringList{};
}

void TestSerialFile::fields()
{
    QFETCH(QString, text);
    QFETCH(QStringList, fields);
    FieldReader reader(text);
    QStringList read;
    // The loop ends when next() returns no value. An empty field is a value holding an empty
    // string, so "a,,b" is read through to b.
    while (const auto field = reader.next())
        read << *field;
    QCOMPARE(read, fields);
}

void TestSerialFile::importSavedFile_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("saved with quotes") << QStringLiteral("saved-2.txt");
    QTest::newRow("saved without quotes") << QStringLiteral("saved-2-noquotes.txt");
}

// The whole path of a good import: the listing gets a count line and numbered entries, the tables
// are filled from index 1, and the eight fields of entry 1 become the box texts.
void TestSerialFile::importSavedFile()
{
    QFETCH(QString, file);
    SerialTables tables;
    const ImportOutcome outcome = importSerials(fixture(file), tables);
    QCOMPARE(outcome.result, ImportOutcome::Result::Done);
    QCOMPARE(outcome.listing, QStringLiteral("该设备共有2个通道\r\n01#: ") + SerialA
                                  + QStringLiteral("\r\n02#: ") + SerialB + QStringLiteral("\r\n"));
    QCOMPARE(tables.ImportedCount, qint16(2));
    QCOMPARE(tables.ImportedSerials[1], SerialA);
    QCOMPARE(tables.ImportedSerials[2], SerialB);
    QVERIFY(outcome.boxesFilled);
    QCOMPARE(outcome.boxes, SerialA.split(QLatin1Char(' ')));
}

// Failed differs from Refused in that the work done up to the failure stays visible. The rows stop
// at different steps: two when the entries run out or pass 128, which leaves the boxes unfilled,
// and two at the boxes, where entry 1 gives four fields or, in fresh tables, none.
void TestSerialFile::importFailures_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("listed");
    QTest::addColumn<bool>("boxesFilled");
    QTest::addColumn<int>("boxes");
    QTest::newRow("count 3, two serial numbers") << QStringLiteral("count-3-short.txt") << 3 << 2 << false << 0;
    QTest::newRow("count 130: 128 listed") << QStringLiteral("count-130.txt") << 130 << 128 << false << 0;
    QTest::newRow("first serial of four fields") << QStringLiteral("first-short.txt") << 2 << 2 << true << 4;
    QTest::newRow("count not a number reads 0") << QStringLiteral("count-not-number.txt") << 0 << 0 << true << 0;
}

void TestSerialFile::importFailures()
{
    QFETCH(QString, file);
    QFETCH(int, count);
    QFETCH(int, listed);
    QFETCH(bool, boxesFilled);
    QFETCH(int, boxes);
    SerialTables tables;
    const ImportOutcome outcome = importSerials(fixture(file), tables);
    QCOMPARE(outcome.result, ImportOutcome::Result::Failed);
    // The count is stored as the file states it, even when fewer entries could be taken: 130 stays
    // 130 although 128 are listed.
    QCOMPARE(tables.ImportedCount, qint16(count));
    const QStringList lines = outcome.listing.split(QStringLiteral("\r\n"));
    QCOMPARE(lines.size(), 1 + listed + 1); // the last CR LF leaves an empty piece
    QCOMPARE(lines.first(), QStringLiteral("该设备共有%1个通道").arg(count));
    QCOMPARE(outcome.boxesFilled, boxesFilled);
    QCOMPARE(outcome.boxes.size(), boxes);
    // Piece 0 is the count line, so piece 128 is entry 128. This checks that the last index the
    // table takes is really filled, with "28 80 00 00 00 00 00 80".
    if (listed == 128) {
        QCOMPARE(lines[128], QStringLiteral("128#: ") + generated(128));
        QCOMPARE(tables.ImportedSerials[128], generated(128));
    }
}

// One table goes through four imports. An import overwrites the entries it reads and clears
// nothing behind them, so ImportedCount, not the table's content, tells how many entries belong to
// the latest file.
void TestSerialFile::importKeepsLaterEntries()
{
    SerialTables tables;
    QCOMPARE(importSerials(fixture(QStringLiteral("twenty.txt")), tables).result, ImportOutcome::Result::Done);
    QCOMPARE(importSerials(fixture(QStringLiteral("five.txt")), tables).result, ImportOutcome::Result::Done);
    QCOMPARE(tables.ImportedCount, qint16(5));
    // Entry 5 is generated(105) in the second file and not generated(5), so an entry left over
    // from the first file can't pass for a new one.
    QCOMPARE(tables.ImportedSerials[5], generated(105));
    for (int b = 6; b <= 20; ++b)
        QCOMPARE(tables.ImportedSerials[b], generated(b));

    // A comma outside quotes splits a line in two: every later entry shifts by one.
    const ImportOutcome shifted = importSerials(fixture(QStringLiteral("comma-shift.txt")), tables);
    QCOMPARE(tables.ImportedSerials[1], SerialA);
    QCOMPARE(tables.ImportedSerials[2], QStringLiteral("28 FF"));
    QCOMPARE(tables.ImportedSerials[3], QStringLiteral("0A 0F 00 78 9A 01"));
    QCOMPARE(shifted.result, ImportOutcome::Result::Done);

    // A count that is not a number imports nothing and leaves entry 1 of the earlier file for
    // the boxes.
    const ImportOutcome none = importSerials(fixture(QStringLiteral("count-not-number.txt")), tables);
    // The same file ends as Failed in importFailures, where the tables are fresh. Here entry 1
    // still holds SerialA from the comma file, so the boxes get their eight fields and the import
    // is Done.
    QCOMPARE(none.result, ImportOutcome::Result::Done);
    QCOMPARE(none.listing, QStringLiteral("该设备共有0个通道\r\n"));
    QCOMPARE(none.boxes, SerialA.split(QLatin1Char(' ')));
}

// These contents are turned down before the tables are touched. The two count rows lie outside the
// 16-bit range of -32768 to 32767: 40000 above it, and -32769 just one below.
void TestSerialFile::importRefuses_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("empty file") << fixture(QStringLiteral("empty.txt"));
    QTest::newRow("blanks only") << QByteArray("   \t ");
    QTest::newRow("count 40000") << fixture(QStringLiteral("count-40000.txt"));
    QTest::newRow("count -32769") << QByteArray("-32769\r\n");
    QTest::newRow("binary file") << fixture(QStringLiteral("binary.txt"));
}

void TestSerialFile::importRefuses()
{
    QFETCH(QByteArray, content);
    SerialTables tables;
    // Values set beforehand, so that a refusal which reset or half filled the tables would be
    // seen.
    tables.ImportedCount = 7;
    tables.ImportedSerials[1] = SerialA;
    const ImportOutcome outcome = importSerials(content, tables);
    QCOMPARE(outcome.result, ImportOutcome::Result::Refused);
    QCOMPARE(tables.ImportedCount, qint16(7));
    QCOMPARE(tables.ImportedSerials[1], SerialA);
}

void TestSerialFile::readImportFileBounds()
{
    QTemporaryDir dir;
    QCOMPARE(readImportFile(dir.filePath(QStringLiteral("none.txt"))), std::nullopt);
    QFile big(dir.filePath(QStringLiteral("big.txt")));
    QVERIFY(big.open(QIODevice::WriteOnly));
    // One byte above the limit, made by resizing so that the test needs no content. The result
    // must be nullopt, the same as for a file that doesn't exist, and not a shortened text.
    QVERIFY(big.resize(MaxImportFileSize + 1));
    big.close();
    QCOMPARE(readImportFile(big.fileName()), std::nullopt);
    QCOMPARE(readImportFile(QDir(qEnvironmentVariable("QT6400_TEST_DATA")).filePath(QStringLiteral("saved-2.txt"))),
             fixture(QStringLiteral("saved-2.txt")));
}

QTEST_GUILESS_MAIN(TestSerialFile)
#include "tst_serialfile.moc"
