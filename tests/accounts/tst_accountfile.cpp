// SPDX-License-Identifier: GPL-3.0-or-later
// The record layout of login.set and startlogin.set, and the account-file operations of the
// login window and the user management, on real files in a temporary folder.
#include "accounts/accountfile.h"
#include "accounts/accounts.h"
#include "accounts/passwordhash.h"
#include "programdir.h"

#include <QTest>

using app::AccountRecord;
using Records = QList<AccountRecord>;

// Checks how account records are parsed, formatted, appended, rewritten and matched against a
// login. The text tests call the parser and formatter directly. The file tests seed or block a
// file in their own temporary ProgramDir, run an operation and compare the bytes or the records
// read back. Functions ending in _data fill the table that the test of the same name fetches row
// by row, and declaring the metatype is what lets a record list be a column of such a table. Each
// test builds what it needs, so their order does not matter.
Q_DECLARE_METATYPE(Records)

class TestAccountFile : public QObject {
    Q_OBJECT
private slots:
    void reader_data();
    void reader();
    void readerTakesAtMost101Records();
    void emptyRecordIsSevenBytes();
    void writerRefusesWhatCannotBeStored_data();
    void writerRefusesWhatCannotBeStored();
    void writtenFileReadsBack();
    void appendKeepsOldRecords();
    void appendToLastLineWithoutLineEnd();
    void appendToUnwritableFileFails();
    void missingAndUnreadableFiles();
    void firstRunFiles();
    void existingFilesAreLeftAlone();
    void userStoreFillsTable();
    void matchingSlots_data();
    void matchingSlots();
};

// Each row pairs raw file bytes with the records they must give. The reader is lenient: a damaged
// or odd line still yields a record, and the lines after it are read normally.
void TestAccountFile::reader_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<Records>("expected");

    QTest::newRow("twoRecordsCrLf") << QByteArray("\"a\",\"x\"\r\n\"b\",\"y\"\r\n")
                                    << Records{{"a", "x"}, {"b", "y"}};
    QTest::newRow("lineFeedsOnly") << QByteArray("\"a\",\"x\"\n\"b\",\"y\"\n")
                                   << Records{{"a", "x"}, {"b", "y"}};
    QTest::newRow("commasInsideQuotes") << QByteArray("\"a,b\",\"p,q\"\r\n")
                                        << Records{{"a,b", "p,q"}};
    QTest::newRow("spacesInsideQuotesKept") << QByteArray("\" a \",\" \"\r\n")
                                            << Records{{" a ", " "}};
    // Blanks around unquoted text are dropped, while the row above keeps those inside quotes. A
    // name with outer blanks therefore survives only in quoted form.
    QTest::newRow("unquotedFieldsTrimmed") << QByteArray("pelur , secret\r\n")
                                           << Records{{"pelur", "secret"}};
    // The blank after the comma must not turn the field into an unquoted one, or the quotes would
    // be handled as stray characters.
    QTest::newRow("blankBeforeQuotedField") << QByteArray("\"a\", \"x\"\r\n")
                                            << Records{{"a", "x"}};
    // A line without a comma is still a record: "b" gives the name b and an empty password.
    QTest::newRow("lastRecordOneField") << QByteArray("\"a\",\"x\"\r\n\"b\"\r\n")
                                        << Records{{"a", "x"}, {"b", ""}};
    // Covers blank lines at the start and in the middle, and a last record that has no line end.
    QTest::newRow("blankLinesSkipped") << QByteArray("\r\n\"a\",\"x\"\r\n\r\n\r\n\"b\",\"y\"")
                                       << Records{{"a", "x"}, {"b", "y"}};
    QTest::newRow("trailingCommaGivesEmptyField") << QByteArray("\"a\",\r\n\"b\",\"y\"\r\n")
                                                  << Records{{"a", ""}, {"b", "y"}};
    // The line end closes the open quote, so the damage stays within one record. Otherwise x would
    // swallow the whole next line and b would be lost.
    QTest::newRow("missingClosingQuoteEndsAtLineEnd") << QByteArray("\"a\",\"x\r\n\"b\",\"y\"\r\n")
                                                      << Records{{"a", "x"}, {"b", "y"}};
    // Whatever stands between the closing quote and the comma is skipped: "a"zz gives a.
    QTest::newRow("textAfterClosingQuoteIgnored") << QByteArray("\"a\"zz,\"x\"\r\n")
                                                  << Records{{"a", "x"}};
    QTest::newRow("quoteInUnquotedFieldDropped") << QByteArray("ab\"c,pw\r\n")
                                                 << Records{{"abc", "pw"}};
    QTest::newRow("chineseName") << QString::fromUtf8("\"管理员\",\"密码\"\r\n").toUtf8()
                                 << Records{{QString::fromUtf8("管理员"), QString::fromUtf8("密码")}};
    QTest::newRow("emptyFile") << QByteArray() << Records{};
}

void TestAccountFile::reader()
{
    QFETCH(QByteArray, content);
    QFETCH(Records, expected);
    QCOMPARE(app::parseAccountRecords(content), expected);
}

// 150 records go in and the first 101 come out, u0 to u100. The surplus is dropped from the end
// and the call still returns a list.
void TestAccountFile::readerTakesAtMost101Records()
{
    QByteArray content;
    for (int k = 0; k < 150; ++k)
        content += "\"u" + QByteArray::number(k) + "\",\"p\"\r\n";
    const Records records = app::parseAccountRecords(content);
    QCOMPARE(records.size(), 101);
    QCOMPARE(records.last().name, QStringLiteral("u100"));
}

// Two quotes, a comma, two quotes, carriage return and line feed make seven bytes. Both fields are
// quoted even when empty.
void TestAccountFile::emptyRecordIsSevenBytes()
{
    QCOMPARE(app::formatAccountRecord({}).value(),
             QByteArray::fromHex("22222C22220D0A"));
    QCOMPARE(app::formatAccountRecord({"pelur", "abc"}).value(),
             QByteArray("\"pelur\",\"abc\"\r\n"));
}

// The layout has no way to escape a quote or a line end: the reader would end the field there, so
// such a text could not be read back as it was written.
void TestAccountFile::writerRefusesWhatCannotBeStored_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("field");
    QTest::newRow("quoteInName") << "a\"b" << "x";
    QTest::newRow("lineFeedInName") << "a\nb" << "x";
    QTest::newRow("carriageReturnInField") << "a" << "x\ry";
    QTest::newRow("quoteInField") << "a" << "\"";
}

void TestAccountFile::writerRefusesWhatCannotBeStored()
{
    QFETCH(QString, name);
    QFETCH(QString, field);
    QVERIFY(!app::formatAccountRecord({name, field}));

    // A refusal must also leave an existing file alone, byte for byte.
    testsupport::ProgramDir dir;
    const QByteArray before("\"a\",\"x\"\r\n");
    dir.write("login.set", before);
    QVERIFY(!app::appendAccountRecords(dir.file("login.set"), {{name, field}}));
    // A storable record comes first here, so a rewrite that checked records only while writing
    // them could already have replaced the old content.
    QVERIFY(!app::rewriteAccountFile(dir.file("login.set"), {{"b", "y"}, {name, field}}));
    QCOMPARE(dir.read("login.set"), before);
}

void TestAccountFile::writtenFileReadsBack()
{
    testsupport::ProgramDir dir;
    // Each record holds something a careless writer or reader would lose: a comma, outer blanks,
    // non-ASCII text, an empty field, two empty fields, and a hash whose cost part contains
    // commas.
    const Records records{{"a,b", " p "}, {QString::fromUtf8("张三"), ""}, {"", ""}, {"x", "$argon2id$v=19$m=65536,t=2,p=1$c2FsdA$aGFzaA"}};
    QVERIFY(app::rewriteAccountFile(dir.file("login.set"), records));
    QCOMPARE(app::readAccountFile(dir.file("login.set")).records, records);
    // A byte order mark would stand before the first quote, so the file must begin directly with
    // the first record.
    QVERIFY(!dir.read("login.set").startsWith("\xEF\xBB\xBF"));
}

void TestAccountFile::appendKeepsOldRecords()
{
    testsupport::ProgramDir dir;
    // The file does not exist yet, so the first append has to create it.
    QVERIFY(app::appendAccountRecords(dir.file("startlogin.set"), {{"a", "x"}}));
    QVERIFY(app::appendAccountRecords(dir.file("startlogin.set"), {{"b", "y"}, {"c", "z"}}));
    QCOMPARE(dir.read("startlogin.set"), QByteArray("\"a\",\"x\"\r\n\"b\",\"y\"\r\n\"c\",\"z\"\r\n"));
}

// Without a line end put in first, the new record would land on a's line, where text after a
// closing quote is ignored, and b would vanish. The result is compared through the reader, which
// skips blank lines, so the exact separator is left open.
void TestAccountFile::appendToLastLineWithoutLineEnd()
{
    testsupport::ProgramDir dir;
    dir.write("login.set", "\"a\",\"x\"");
    QVERIFY(app::appendAccountRecords(dir.file("login.set"), {{"b", "y"}}));
    QCOMPARE(app::readAccountFile(dir.file("login.set")).records, (Records{{"a", "x"}, {"b", "y"}}));
}

void TestAccountFile::appendToUnwritableFileFails()
{
    testsupport::ProgramDir dir;
    // Something that is not a plain file takes the place of startlogin.set, so both ways of
    // writing must report failure.
    QVERIFY(dir.blockWith("startlogin.set"));
    QVERIFY(!app::appendAccountRecords(dir.file("startlogin.set"), {{"a", "x"}}));
    QVERIFY(!app::rewriteAccountFile(dir.file("startlogin.set"), {{"a", "x"}}));
}

// A file that is not there and one that cannot be read have to be told apart by their status.
void TestAccountFile::missingAndUnreadableFiles()
{
    testsupport::ProgramDir dir;
    QCOMPARE(app::readAccountFile(dir.file("login.set")).status, app::FileRead::Missing);
    QVERIFY(dir.blockWith("login.set"));
    QCOMPARE(app::readAccountFile(dir.file("login.set")).status, app::FileRead::Unreadable);

    // A failed read must not empty the table: the account loaded before it and the count of 1
    // stay.
    app::UserTable users;
    app::fillUserTable(users, {{"keep", "me"}});
    QVERIFY(!app::readUserStore(dir.file("login.set"), users));
    QCOMPARE(users.UserNames.at(0), QStringLiteral("keep"));
    QCOMPARE(users.UserCount, qint16(1));
}

void TestAccountFile::firstRunFiles()
{
    testsupport::ProgramDir dir;
    QVERIFY(app::createLoginFileIfMissing(dir.file("login.set")));
    QVERIFY(app::createStartLoginFileIfMissing(dir.file("startlogin.set")));

    const Records users = app::readAccountFile(dir.file("login.set")).records;
    QCOMPARE(users.size(), 1);
    QCOMPARE(users.at(0).name, QStringLiteral("pelur"));
    // The first account's password is its own name, but the field must hold a hash of it and not
    // the clear text.
    QVERIFY(users.at(0).field != QStringLiteral("pelur"));
    QVERIFY(app::passwordAccepts(users.at(0).field, QStringLiteral("pelur")));
    QCOMPARE(dir.read("startlogin.set"), QByteArray::fromHex("22222C22220D0A"));
}

// Existence decides, not content: even a startlogin.set of zero bytes is kept. Both calls still
// return true, as there was nothing to do.
void TestAccountFile::existingFilesAreLeftAlone()
{
    testsupport::ProgramDir dir;
    dir.write("login.set", "\"a\",\"x\"\r\n");
    dir.write("startlogin.set", "");
    QVERIFY(app::createLoginFileIfMissing(dir.file("login.set")));
    QVERIFY(app::createStartLoginFileIfMissing(dir.file("startlogin.set")));
    QCOMPARE(dir.read("login.set"), QByteArray("\"a\",\"x\"\r\n"));
    QCOMPARE(dir.read("startlogin.set"), QByteArray());
}

void TestAccountFile::userStoreFillsTable()
{
    testsupport::ProgramDir dir;
    dir.write("login.set", "\"a\",\"x\"\r\n\"b\",\"y\"\r\n\"c\",\"z\"\r\n");
    app::UserTable users;
    users.CurrentUser = QStringLiteral("b");
    // Ten old entries are loaded first, so any slot not cleared by the shorter file shows up. With
    // three new records, slot 3 must be empty again.
    app::fillUserTable(users, Records(10, {"old", "old"}));
    QVERIFY(app::readUserStore(dir.file("login.set"), users));
    QCOMPARE(users.UserCount, qint16(3));
    QCOMPARE(users.UserNames.mid(0, 4), (QStringList{"a", "b", "c", ""}));
    QCOMPARE(users.UserPasswords.mid(0, 4), (QStringList{"x", "y", "z", ""}));
    // The table keeps its 101 slots however few are in use; UserCount tells how many are valid.
    QCOMPARE(users.UserNames.size(), 101);
    QCOMPARE(users.CurrentUser, QStringLiteral("b"));
}

// The expected numbers are slots in the records list of matchingSlots() below. Slots 0 and 2 hold
// the same account, once hashed and once in clear form, so both match.
void TestAccountFile::matchingSlots_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QList<int>>("expected");
    QTest::newRow("sameAccountTwiceBothMatch") << "pelur" << "pelur" << QList<int>{0, 2};
    QTest::newRow("capitalsDoNotMatch") << "PELUR" << "pelur" << QList<int>{};
    QTest::newRow("trailingSpaceDoesNotMatch") << "pelur " << "pelur" << QList<int>{};
    QTest::newRow("otherAccountsPassword") << "pelur" << "secret" << QList<int>{};
    QTest::newRow("clearFormRecord") << "old" << "secret" << QList<int>{1};
    QTest::newRow("emptyPasswordAccount") << "guest" << "" << QList<int>{3};
    // The unused slots after the fourth have an empty name and an empty password, which would
    // compare equal to this input. An empty name must therefore be ruled out by itself.
    QTest::newRow("emptyNameNeverMatches") << "" << "" << QList<int>{};
}

void TestAccountFile::matchingSlots()
{
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(QList<int>, expected);
    // Static, so the slow hashes are computed once and not again for each row.
    static const Records records{{"pelur", app::hashPassword("pelur").value()},
                                 {"old", "secret"},
                                 {"pelur", "pelur"},
                                 {"guest", app::hashPassword("").value()}};
    app::UserTable users;
    app::fillUserTable(users, records);
    QCOMPARE(app::matchingSlots(users, name, password), expected);
}

// No widgets are used, so a core application is enough and the test needs no display.
QTEST_GUILESS_MAIN(TestAccountFile)
#include "tst_accountfile.moc"
