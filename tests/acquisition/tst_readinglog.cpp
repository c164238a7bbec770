// SPDX-License-Identifier: GPL-3.0-or-later
// Which exchanges become readings, and the readings log written and read back, without a
// window: real files in a temporary folder.

#include "trend/logreader.h"
#include "acquisition/readingcheck.h"
#include "acquisition/readinglog.h"
#include "acquisition/readingsfeed.h"
#include "acquisition/registerread.h"
#include "modbus/framecodec.h"
#include "generatedlog.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

using acquisition::ChannelReadings;
using acquisition::ReadingRefusal;
using acquisition::SeriesKey;
using acquisition::TrendStore;
using rtu::ReplyVerdict;
using rtu::RequestKind;

namespace {

// The spaces are there for the reader of the tests; "02 84 02" becomes three raw bytes.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// Header bytes given, CRC-16 appended low byte first.
QByteArray withCrc(const char *header)
{
    QByteArray frame = hex(header);
    // The second argument is the index of the last header byte, not the length: for the seven
    // bytes 03 04 04 09 C4 FF 38 it is 6, and the finished frame has nine.
    rtu::putCrc(frame, qint16(frame.size() - 1));
    return frame;
}

// Builds the record of one finished exchange without a port. The times are fixed: written at 1000,
// first byte at 1500, last at 2500, so the order is right unless a test changes it. An empty reply
// has -1 for both byte times.
rtu::ExchangeRecord exchange(RequestKind kind, const QByteArray &request, const QByteArray &reply)
{
    rtu::ExchangeRecord record;
    record.id = 7;
    record.kind = kind;
    record.request = request;
    record.reply = reply;
    record.writtenUs = 1000;
    record.firstByteUs = reply.isEmpty() ? -1 : 1500;
    record.lastByteUs = reply.isEmpty() ? -1 : 2500;
    // Byte 5 is the low byte of the register count, so a request for two registers awaits 2 * 2 +
    // 5 = 9 bytes. Requests too short to have that byte await 0. The cast keeps counts above 127
    // from turning negative where char is signed.
    record.awaited = request.size() > 5 ? 2 * quint8(request[5]) + 5 : 0;
    return record;
}

// The offset in the text is kept in the result, so the tests do not depend on the time zone of the
// machine. A text that does not parse gives an invalid QDateTime.
QDateTime at(const char *iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs);
}

// The registers belong to consecutive sensors from start on: start 1 with three values means
// sensors 1, 2 and 3.
ChannelReadings readings(quint8 address, quint8 channel, quint8 start, QList<quint16> raw)
{
    return ChannelReadings{address, channel, start, std::move(raw)};
}

// A file that cannot be opened gives the same empty result as an empty one. Comparisons with
// Header still fail for it, because Header is never empty.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Opening for writing alone truncates what was there. Text mode is left off so that line ends
// reach the disk exactly as given on every platform.
bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The first three bytes are the UTF-8 byte order mark. Expected files are built from this
// constant, so a change to the columns, the mark or the CRLF breaks the comparisons here.
const QByteArray Header = QByteArray("\xEF\xBB\xBF") + "time,address,channel,sensor,raw,value\r\n";

} // namespace

// The tests follow a reading through its stages. checkReadings decides whether an exchange counts
// as a reading, ReadingsFeed stamps it with a time and signals it, ReadingLogWriter appends it to
// the file of its day, and LogParser or readReadingLog brings the rows back into a TrendStore.
// Writer and reader are checked against literal bytes as well as against each other, so the same
// mistake in both would still show. Each test has its own temporary folder and store, so the order
// of the tests does not matter.
class TestReadingLog : public QObject {
    Q_OBJECT
private slots:
    void check_data();
    void check();
    void values_data();
    void values();
    void feedStampsWithItsClock();

    void rowsAsWritten();
    void newFileAtMidnight();
    void offsets_data();
    void offsets();
    void halfLastRow();
    void otherForms_data();
    void otherForms();
    void anyChunking();
    void foreignHeader();
    void hostileFiles_data();
    void hostileFiles();
    void sparseSensors();
    void unwritableFolder();
    void diskFull();
};

// Each row gives an exchange and the two answers expected for it: the refusal, and the verdict on
// the reply itself. They are separate because a faultless reply can still be refused, as the
// serial read and the early bytes show. Enums travel as int so that the data table needs no
// registration of their types.
void TestReadingLog::check_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("refusal");
    QTest::addColumn<int>("fault");
    QTest::addColumn<QList<quint16>>("raw");
    QTest::addColumn<bool>("early"); // the first byte came before the request was written

    const int bad = int(ReadingRefusal::BadReply);
    const int none = int(ReplyVerdict::Good);
    const int reg = int(RequestKind::RegisterRead);
    const int ch = int(RequestKind::ChannelRead);
    // The documented request and reply: address 2, function 4, channel 4, start 1, two registers.
    const QByteArray request = hex("02 04 04 01 00 02 21 08");
    const QByteArray good = hex("02 04 04 09 C4 FF 38 CA C7");
    QByteArray badCrc = good;
    // Byte 7 is the low CRC byte: CA becomes 35 while length, header and data stay right, so
    // nothing but the CRC can be at fault.
    badCrc[7] = char(badCrc[7] ^ 0xFF);

    QTest::newRow("good") << reg << request << good << int(ReadingRefusal::None) << none
                          << QList<quint16>{0x09C4, 0xFF38} << false;
    QTest::newRow("good-ten-channel") << ch << request << good << int(ReadingRefusal::None) << none
                                      << QList<quint16>{0x09C4, 0xFF38} << false;
    // The CRC is computed afresh for the altered header. With the old one a bad CRC would be a
    // second fault, and the row would no longer isolate the address.
    QTest::newRow("wrong-address") << reg << request << withCrc("03 04 04 09 C4 FF 38") << bad
                                   << int(ReplyVerdict::WrongAddress) << QList<quint16>{} << false;
    QTest::newRow("wrong-function") << reg << request << withCrc("02 03 04 09 C4 FF 38") << bad
                                    << int(ReplyVerdict::WrongFunction) << QList<quint16>{} << false;
    // Function 04 with the top bit set is 84, followed by the exception code. The frame has five
    // bytes where nine are awaited, yet the verdict must be Exception and not Short.
    QTest::newRow("exception-02") << reg << request << withCrc("02 84 02") << bad
                                  << int(ReplyVerdict::Exception) << QList<quint16>{} << false;
    // Eight of the nine awaited bytes. The CRC of a cut frame does not match either, but the
    // verdict must name the missing length.
    QTest::newRow("short-by-one") << ch << request << good.left(8) << bad
                                  << int(ReplyVerdict::Short) << QList<quint16>{} << false;
    QTest::newRow("missing") << ch << request << QByteArray() << bad << int(ReplyVerdict::Missing)
                             << QList<quint16>{} << false;
    QTest::newRow("bad-crc") << reg << request << badCrc << bad << int(ReplyVerdict::BadCrc)
                             << QList<quint16>{} << false;
    // The frame has the awaited nine bytes and a correct CRC, but its byte count says 6 where four
    // data bytes follow.
    QTest::newRow("byte-count-off") << reg << request << withCrc("02 04 06 09 C4 FF 38") << bad
                                    << int(ReplyVerdict::Mismatch) << QList<quint16>{} << false;
    // Request and reply are in order here; the kind of the exchange alone keeps it out of the
    // readings.
    QTest::newRow("serial-read-is-no-reading")
        << int(RequestKind::SerialRead) << withCrc("02 22 02 01 00 01") << withCrc("02 22 02 28 00 00 00 00 00 00 00")
        << int(ReadingRefusal::NotARead) << none << QList<quint16>{} << false;
    // The wildcard request is answered by the module at its own address, which is logged.
    QTest::newRow("wildcard-answered-by-5") << reg << withCrc("FA 04 01 01 00 01")
                                            << withCrc("05 04 02 0A 8C") << int(ReadingRefusal::None)
                                            << none << QList<quint16>{0x0A8C} << false;
    QTest::newRow("bytes-before-the-request") << ch << request << good
                                              << int(ReadingRefusal::BeforeRequest) << none
                                              << QList<quint16>{} << true;
    // The raw registers must pass unconverted, FFFF included: the absent mark and the signs are
    // dealt with later. Three registers await 2 * 3 + 5 = 11 bytes, which this reply has.
    QTest::newRow("decoder-edges") << ch << withCrc("01 04 07 01 00 03")
                                   << withCrc("01 04 06 FF FF 9C 40 9C 41") << int(ReadingRefusal::None)
                                   << none << QList<quint16>{0xFFFF, 40000, 40001} << false;
}

void TestReadingLog::check()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, reply);
    QFETCH(int, refusal);
    QFETCH(int, fault);
    QFETCH(QList<quint16>, raw);
    QFETCH(bool, early);

    rtu::ExchangeRecord record = exchange(RequestKind(kind), request, reply);
    if (early)
        record.firstByteUs = record.writtenUs - 1;
    const auto checked = acquisition::checkReadings(record);
    QCOMPARE(int(checked.refusal), refusal);
    QCOMPARE(int(checked.verdict), fault);
    // Compared for refused exchanges too: these must hand out no registers, not even those that
    // could be decoded.
    QCOMPARE(checked.readings.raw, raw);
    if (checked.ok()) {
        // A reply carries no channel or start, so those two come from the request. The address
        // comes from the reply, which matters for the wildcard row, where the request says FA and
        // the module answers as 05.
        QCOMPARE(checked.readings.address, quint8(reply[0]));
        QCOMPARE(checked.readings.channel, quint8(request[2]));
        QCOMPARE(checked.readings.start, quint8(request[3]));
    }
}

// Registers at the edges of the conversion, with the logged text and the stored hundredths. Up to
// 40000 the register is the value; above it 65536 is taken off, so 40001 becomes -25535. FFFF does
// not become -1 but means no value, while its neighbour FFFE is an ordinary -2.
void TestReadingLog::values_data()
{
    QTest::addColumn<int>("raw");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("stored");
    QTest::newRow("FFFF-absent-is-empty") << 0xFFFF << QString() << int(TrendStore::NoValue);
    QTest::newRow("40000-last-positive") << 40000 << QStringLiteral("400.00") << 40000;
    QTest::newRow("40001-first-negative") << 40001 << QStringLiteral("-255.35") << -25535;
    QTest::newRow("0-a-real-zero") << 0 << QStringLiteral("0.00") << 0;
    QTest::newRow("FFFE") << 0xFFFE << QStringLiteral("-0.02") << -2;
}

// The text the log writes, and what the reader makes of the row again.
void TestReadingLog::values()
{
    QFETCH(int, raw);
    QFETCH(QString, text);
    QFETCH(int, stored);
    QCOMPARE(acquisition::valueText(quint16(raw)), text);

    QByteArray rows = Header;
    acquisition::appendLogRow(rows, "2026-03-01T08:00:00.000+08:00", 1, 2, 3, quint16(raw));
    // The row ends with the register and then its text. For FFFF that is "65535," and the line
    // end: the last field is empty, but its comma stays.
    QVERIFY(rows.endsWith(QByteArray::number(raw) + ',' + text.toLatin1() + "\r\n"));
    TrendStore store;
    acquisition::LogParser parser(store);
    parser.feed(rows.constData(), rows.size());
    // feed may be called any number of times; finish tells the parser that no more bytes will
    // come.
    parser.finish();
    QCOMPARE(parser.rows(), 1);
    // The braces matter: in parentheses the vector would get that number of zeros instead of the
    // one value.
    QCOMPARE(store.at(0).values, std::vector<qint32>{stored});
}

void TestReadingLog::feedStampsWithItsClock()
{
    acquisition::ReadingsFeed feed;
    const QDateTime midnight = at("2027-01-01T00:00:00.000+08:00");
    // A fixed clock makes the stamp predictable; the feed must ask it and not the system time.
    feed.clock = [&midnight] { return midnight; };
    QSignalSpy taken(&feed, &acquisition::ReadingsFeed::readingsTaken);
    QSignalSpy failed(&feed, &acquisition::ReadingsFeed::readFailed);
    const QByteArray request = hex("02 04 04 01 00 02 21 08");
    feed.take(exchange(RequestKind::ChannelRead, request, hex("02 04 04 09 C4 FF 38 CA C7")));
    feed.take(exchange(RequestKind::ChannelRead, request, hex("02 04 04 09 C4 FF 38 CA")));
    // Of the three exchanges the first is a reading, the second is one byte short and counts as
    // failed, and this address read is neither. It must raise no signal although its reply is
    // empty.
    feed.take(exchange(RequestKind::AddressRead, hex("FA 25 02 00 00 01 99 FE"), QByteArray()));
    QCOMPARE(taken.size(), 1);
    const auto reading = taken[0][0].value<acquisition::TakenReadings>();
    QCOMPARE(reading.time, midnight);
    QCOMPARE(reading.readings.raw, (QList<quint16>{0x09C4, 0xFF38}));
    QCOMPARE(failed.size(), 1);
    const auto gap = failed[0][0].value<acquisition::FailedRead>();
    // The failed read is described from its request, 02 04 04 01 00 02: address 2, channel 4,
    // start 1, count 2. That is enough to tell which sensors have a gap.
    QCOMPARE(int(gap.address), 2);
    QCOMPARE(int(gap.channel), 4);
    QCOMPARE(int(gap.start), 1);
    QCOMPARE(int(gap.count), 2);
}

// ---- the log file ----

void TestReadingLog::rowsAsWritten()
{
    QTemporaryDir dir;
    acquisition::ReadingLogWriter writer(dir.filePath(QStringLiteral("log")));
    // The log folder does not exist yet, so the first append has to create it along with the file.
    QVERIFY(writer.append(readings(1, 7, 1, {2500, 0xFFFF, 40001}), at("2026-12-31T10:15:02.123+08:00")));
    QVERIFY(writer.append(readings(1, 8, 1, {0}), at("2026-12-31T10:15:02.456+08:00")));
    const QString path = dir.filePath(QStringLiteral("log/readings-2026-12-31.csv"));
    // The writer is still alive here, so each append must have handed its rows to the system
    // before returning; rows held back in a buffer would be missing. All rows of one read share
    // its time, and the absent sensor 2 keeps its row with an empty value.
    QCOMPARE(fileBytes(path), Header
                                  + "2026-12-31T10:15:02.123+08:00,1,7,1,2500,25.00\r\n"
                                    "2026-12-31T10:15:02.123+08:00,1,7,2,65535,\r\n"
                                    "2026-12-31T10:15:02.123+08:00,1,7,3,40001,-255.35\r\n"
                                    "2026-12-31T10:15:02.456+08:00,1,8,1,0,0.00\r\n");

    TrendStore store;
    const auto read = acquisition::readReadingLog(path, store);
    QVERIFY2(read.ok, qPrintable(read.error));
    QCOMPARE(read.rows, 4);
    QCOMPARE(read.skipped, 0);
    // Address, channel and sensor together name a series: 1/7/1, 1/7/2, 1/7/3 and 1/8/1.
    QCOMPARE(int(store.series().size()), 4);
    // find gives -1 for an unknown key, and its result goes straight into at(), so use this form
    // just for keys known to be in the store.
    const auto &second = store.at(store.find(SeriesKey{1, 7, 2}));
    QCOMPARE(second.values, std::vector<qint32>{TrendStore::NoValue});
    QCOMPARE(second.timesMs, std::vector<qint64>{at("2026-12-31T10:15:02.123+08:00").toMSecsSinceEpoch()});
    QCOMPARE(store.at(store.find(SeriesKey{1, 7, 3})).values, std::vector<qint32>{-25535});
}

void TestReadingLog::newFileAtMidnight()
{
    QTemporaryDir dir;
    acquisition::ReadingLogWriter writer(dir.filePath(QStringLiteral("log")));
    QVERIFY(writer.append(readings(1, 1, 1, {100, 200}), at("2026-12-31T23:59:59.999+08:00")));
    // One millisecond later the day changes by the time's own offset. In UTC both instants fall on
    // 2026-12-31, 15:59:59.999 and 16:00, so a writer that took the UTC date would put them into
    // one file.
    QVERIFY(writer.append(readings(1, 1, 1, {300, 400}), at("2027-01-01T00:00:00.000+08:00")));
    QCOMPARE(fileBytes(dir.filePath(QStringLiteral("log/readings-2026-12-31.csv"))),
             Header + "2026-12-31T23:59:59.999+08:00,1,1,1,100,1.00\r\n"
                      "2026-12-31T23:59:59.999+08:00,1,1,2,200,2.00\r\n");
    QCOMPARE(fileBytes(dir.filePath(QStringLiteral("log/readings-2027-01-01.csv"))),
             Header + "2027-01-01T00:00:00.000+08:00,1,1,1,300,3.00\r\n"
                      "2027-01-01T00:00:00.000+08:00,1,1,2,400,4.00\r\n");
    // Back to a day already begun: its file goes on, the header is not written again.
    QVERIFY(writer.append(readings(1, 1, 1, {500}), at("2026-12-31T23:59:59.999+08:00")));
    // The pattern begins with the end of the earlier last row, which shows that nothing, header
    // included, was put between the two.
    QVERIFY(fileBytes(dir.filePath(QStringLiteral("log/readings-2026-12-31.csv")))
                .endsWith("2.00\r\n2026-12-31T23:59:59.999+08:00,1,1,1,500,5.00\r\n"));
}

void TestReadingLog::offsets_data()
{
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("plus-0800") << QDateTime(QDate(2026, 12, 31), QTime(10, 15, 2, 123), Qt::OffsetFromUTC, 8 * 3600)
                               << QByteArray("2026-12-31T10:15:02.123+08:00");
    // An offset west of UTC with a half hour: 3 * 3600 + 1800 = 12600 seconds, negated. The 5
    // milliseconds must be padded to .005, since .5 would mean half a second.
    QTest::newRow("minus-0330") << QDateTime(QDate(2026, 7, 1), QTime(0, 0, 0, 5), Qt::OffsetFromUTC, -(3 * 3600 + 1800))
                                << QByteArray("2026-07-01T00:00:00.005-03:30");
    // UTC is written as +00:00 and not as Z, so all rows have a time of the same length.
    QTest::newRow("utc-as-plus-0000") << QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 6), Qt::UTC)
                                      << QByteArray("2026-01-02T03:04:05.006+00:00");
    // Berlin is at +01:00 in winter and +02:00 in July, so the offset has to be the one in force
    // at that date.
    QTest::newRow("zone-summer-time") << QDateTime(QDate(2026, 7, 1), QTime(12, 0), QTimeZone("Europe/Berlin"))
                                      << QByteArray("2026-07-01T12:00:00.000+02:00");
}

// The text has the time's own offset, and the reader gives back the very instant.
void TestReadingLog::offsets()
{
    QFETCH(QDateTime, time);
    QFETCH(QByteArray, text);
    QCOMPARE(acquisition::logTimeText(time), text);
    qint64 ms = 0;
    // The parser gets a begin and an end pointer, as it would for a field in the middle of a line,
    // and must stop at the end it is given.
    QVERIFY(acquisition::parseLogTime(text.constData(), text.constData() + text.size(), ms));
    QCOMPARE(ms, time.toMSecsSinceEpoch());
}

// A kill while a row is written leaves half of it: the reader drops it, and the next writer
// closes it with a line end so the rows after it are whole.
void TestReadingLog::halfLastRow()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("log/readings-2026-05-05.csv"));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("log"))));
    // The second row breaks off inside the register: 25 could be the start of 2500, and the value
    // field is missing.
    QVERIFY(writeBytes(path, Header + "2026-05-05T09:00:00.000+08:00,1,1,1,2500,25.00\r\n"
                                      "2026-05-05T09:00:00.000+08:00,1,1,2,25"));
    TrendStore before;
    auto read = acquisition::readReadingLog(path, before);
    QVERIFY(read.ok);
    QCOMPARE(read.rows, 1);
    QCOMPARE(read.skipped, 1);

    acquisition::ReadingLogWriter writer(dir.filePath(QStringLiteral("log")));
    QVERIFY(writer.append(readings(1, 1, 2, {2600}), at("2026-05-05T09:00:03.000+08:00")));
    // Without the line end the two would run together as "2,252026-05-05..." and the new, whole
    // row would be lost as well.
    QVERIFY(fileBytes(path).endsWith(",1,1,2,25\r\n2026-05-05T09:00:03.000+08:00,1,1,2,2600,26.00\r\n"));
    TrendStore after;
    read = acquisition::readReadingLog(path, after);
    QCOMPARE(read.rows, 2);
    // The half row stays in the file and is counted on every reading of it; the writer does not
    // remove it.
    QCOMPARE(read.skipped, 1);
    QCOMPARE(after.at(after.find(SeriesKey{1, 1, 2})).values, std::vector<qint32>{2600});
}

// Contents that differ from what the writer produces. The first rows are harmless variations that
// must be read; the later ones are damaged lines, which are skipped and counted without giving up
// the file.
void TestReadingLog::otherForms_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("skipped");
    const QByteArray row = "2026-05-05T09:00:00.000+08:00,1,1,1,2500,25.00";
    QTest::newRow("no-bom-lf") << "time,address,channel,sensor,raw,value\n" + row + "\n" << 1 << 0;
    // The escape \xBF ends before the t because t is no hex digit. A column name starting with a
    // letter from a to f would be taken into the escape.
    QTest::newRow("bom-lf") << "\xEF\xBB\xBFtime,address,channel,sensor,raw,value\n" + row + "\n" << 1 << 0;
    // Blank lines are neither rows nor skipped rows.
    QTest::newRow("blank-lines") << Header + "\r\n" + row + "\r\n\r\n" << 1 << 0;
    // A Z in place of the offset and a time without milliseconds are both accepted.
    QTest::newRow("z-and-no-fraction") << Header + "2026-05-05T01:00:00Z,1,1,1,2500,25.00\r\n" << 1 << 0;
    // The value repeats the register: a row whose two disagree was cut or edited.
    QTest::newRow("value-disagrees") << Header + "2026-05-05T09:00:00.000+08:00,1,1,1,2500,25.01\r\n" << 0 << 1;
    // An absent sensor must have an empty value; 0.00 is how a real zero looks. The next row is
    // the opposite case, a present register whose value is missing.
    QTest::newRow("absent-with-value") << Header + "2026-05-05T09:00:00.000+08:00,1,1,1,65535,0.00\r\n" << 0 << 1;
    QTest::newRow("value-missing") << Header + "2026-05-05T09:00:00.000+08:00,1,1,1,2500,\r\n" << 0 << 1;
    QTest::newRow("field-extra") << Header + row + ",x\r\n" << 0 << 1;
    QTest::newRow("bad-time") << Header + "2026-13-05T09:00:00.000+08:00,1,1,1,2500,25.00\r\n" << 0 << 1;
    // The long line counts as one skipped line, and the parser must find its way back at the next
    // line end to read the good row.
    QTest::newRow("overlong-line") << Header + QByteArray(5000, '7') + "\r\n" + row + "\r\n" << 1 << 1;
    QTest::newRow("empty-file") << QByteArray() << 0 << 0;
    // A header cut off by a kill is still the beginning of our own header, so the file is not
    // treated as foreign.
    QTest::newRow("header-only-cut") << QByteArray("\xEF\xBB\xBFtime,addr") << 0 << 0;
}

void TestReadingLog::otherForms()
{
    QFETCH(QByteArray, content);
    QFETCH(int, rows);
    QFETCH(int, skipped);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("readings.csv"));
    QVERIFY(writeBytes(path, content));
    TrendStore store;
    const auto read = acquisition::readReadingLog(path, store);
    QVERIFY2(read.ok, qPrintable(read.error));
    QCOMPARE(read.rows, rows);
    QCOMPARE(read.skipped, skipped);
    // The store must hold as many readings as the result reports; a skipped row may not leave a
    // part of itself there.
    QCOMPARE(store.readings(), qint64(rows));
}

// However the bytes come in pieces, the rows are the same.
void TestReadingLog::anyChunking()
{
    QByteArray content = Header;
    // Forty rows with k as the sensor give forty series of one reading each. Every fifth row, from
    // k 0 on, has the absent register, so empty values are cut at chunk borders too.
    for (int k = 0; k < 40; ++k)
        acquisition::appendLogRow(content, k % 2 ? "2026-05-05T09:00:00.000+08:00" : "2026-05-05T09:00:03.000+08:00",
                                  1, 1 + k % 3, k, quint16(k % 5 ? 2500 + k : 0xFFFF));
    // Mixes the line ends: the header and the odd rows before the last now end in LF, the others
    // keep CRLF.
    content.replace("\r\n2026-05-05T09:00:03", "\n2026-05-05T09:00:03");
    TrendStore whole;
    acquisition::LogParser reference(whole);
    reference.feed(content.constData(), content.size());
    reference.finish();
    QCOMPARE(reference.rows(), 40);
    // The piece sizes are 1 to 8 and then 15, 22 and so on up to 64. Size 1 cuts at every possible
    // place, including inside the byte order mark and between CR and LF.
    for (int piece = 1; piece <= 64; piece += (piece < 8 ? 1 : 7)) {
        TrendStore store;
        acquisition::LogParser parser(store);
        for (qsizetype at = 0; at < content.size(); at += piece)
            parser.feed(content.constData() + at, std::min<qsizetype>(piece, content.size() - at));
        parser.finish();
        QCOMPARE(parser.rows(), 40);
        QCOMPARE(parser.skipped(), 0);
        // Checked before the loop below indexes both stores with the same s.
        QCOMPARE(store.series().size(), whole.series().size());
        // Series are compared by position, so they must also be created in the same order whatever
        // the pieces.
        for (std::size_t s = 0; s < whole.series().size(); ++s) {
            QCOMPARE(store.series()[s].timesMs, whole.series()[s].timesMs);
            QCOMPARE(store.series()[s].values, whole.series()[s].values);
        }
    }
}

// Files that would take the machine's memory: rows of sensors no read can bring are skipped,
// series past the store's room are left out and counted once each.
void TestReadingLog::hostileFiles_data()
{
    using testsupport::HostileLog;
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("skipped"); // -1: some
    QTest::addColumn<int>("leftOut");
    // Sensors count from 0, so there is one more of them than the highest number.
    constexpr int Sensors = acquisition::HighestSensor + 1;
    QTest::newRow("scattered-sensors") << int(HostileLog::ScatteredSensors) << 65536 << Sensors
                                       << 65536 - Sensors << 0;
    QTest::newRow("top-sensor-everywhere") << int(HostileLog::TopSensorEverywhere) << 65536 << 0 << 65536 << 0;
    // Rows without room in the store are counted as left out, not as skipped: they are sound rows,
    // and the two numbers tell the user different things.
    QTest::newRow("many-series") << int(HostileLog::ManySeries) << 20000 << TrendStore::MostSeries << 0
                                 << 20000 - TrendStore::MostSeries;
    QTest::newRow("garbage") << int(HostileLog::Garbage) << 100000 << 0 << -1 << 0;
}

void TestReadingLog::hostileFiles()
{
    QFETCH(int, kind);
    QFETCH(int, lines);
    QFETCH(int, rows);
    QFETCH(int, skipped);
    QFETCH(int, leftOut);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("readings.csv"));
    QVERIFY(!testsupport::writeHostileLog(path, testsupport::HostileLog(kind), lines).path.isEmpty());
    TrendStore store;
    const auto read = acquisition::readReadingLog(path, store);
    QVERIFY2(read.ok, qPrintable(read.error));
    QCOMPARE(read.rows, rows);
    if (skipped >= 0)
        QCOMPARE(read.skipped, skipped);
    else
        QVERIFY2(read.skipped > lines / 10, qPrintable(QString::number(read.skipped)));
    QCOMPARE(read.leftOut, leftOut);
    QCOMPARE(store.leftOut(), leftOut);
    // As many series as rows: each row that was kept opened a series of its own. The minimum
    // states the cap that must hold for any file.
    QCOMPARE(qint64(store.series().size()), std::min<qint64>(rows, TrendStore::MostSeries));
    QCOMPARE(store.readings(), rows);
}

// The store keeps only the sensors a channel has, in any order they come, and refuses what it
// has no room for without forgetting what it holds.
void TestReadingLog::sparseSensors()
{
    TrendStore store;
    const QList<int> sensors = {381, 0, 200, 7, 380};
    for (int s : sensors)
        store.add(store.seriesIndex(SeriesKey{250, 255, quint16(s)}), 1000, s);
    // Refused as a sensor that cannot exist, not for lack of room: the count of left-out series
    // further down does not include it.
    QCOMPARE(store.seriesIndex(SeriesKey{1, 1, quint16(acquisition::HighestSensor + 1)}), -1);
    for (int s : sensors) {
        const int index = store.find(SeriesKey{250, 255, quint16(s)});
        QVERIFY(index >= 0);
        QCOMPARE(store.at(index).values, std::vector<qint32>{s});
    }
    // Sensor 8 lies between the stored 7 and 200, and channel 254 beside the stored 255. find must
    // not settle for a neighbour, nor create what it is asked for.
    QCOMPARE(store.find(SeriesKey{250, 255, 8}), -1);
    QCOMPARE(store.find(SeriesKey{250, 254, 7}), -1);
    // Fills the remaining places with distinct keys, i split into address and channel. Address
    // 200, used below as the newcomer, would be reached at i = 200 * 256 = 51200, so MostSeries
    // must not exceed that.
    for (int i = int(store.series().size()); i < TrendStore::MostSeries; ++i)
        QVERIFY(store.seriesIndex(SeriesKey{quint8(i / 256), quint8(i % 256), 1}) >= 0);
    QCOMPARE(store.seriesIndex(SeriesKey{200, 1, 1}), -1);
    // The same key again must not be counted again, so the three refusals amount to two series
    // left out.
    QCOMPARE(store.seriesIndex(SeriesKey{200, 1, 1}), -1);
    QCOMPARE(store.seriesIndex(SeriesKey{200, 1, 2}), -1);
    QCOMPARE(store.leftOut(), 2);
    // A full store still has to find a series it already holds, even through the call that would
    // otherwise create it.
    QCOMPARE(store.seriesIndex(SeriesKey{250, 255, 200}), store.find(SeriesKey{250, 255, 200}));
    store.clear();
    QCOMPARE(store.leftOut(), 0);
    // After clear the key refused before gets the first place, so neither the old series nor the
    // memory of refusals may survive.
    QCOMPARE(store.seriesIndex(SeriesKey{200, 1, 1}), 0);
}

// Neither the reader nor the writer takes a file that another program began.
void TestReadingLog::foreignHeader()
{
    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("log"))));
    const QString path = dir.filePath(QStringLiteral("log/readings-2026-05-05.csv"));
    QVERIFY(writeBytes(path, "Time;Value\r\n2026-05-05 09:00;25,00\r\n"));
    TrendStore store;
    const auto read = acquisition::readReadingLog(path, store);
    QVERIFY(!read.ok);
    // The message has to name the file in the platform's own spelling, so that the user can find
    // it.
    QVERIFY2(read.error.contains(QDir::toNativeSeparators(path)), qPrintable(read.error));
    QCOMPARE(store.readings(), 0);

    acquisition::ReadingLogWriter writer(dir.filePath(QStringLiteral("log")));
    QVERIFY(!writer.append(readings(1, 1, 1, {2500}), at("2026-05-05T09:00:03.000+08:00")));
    QVERIFY2(writer.errorString().contains(QDir::toNativeSeparators(path)), qPrintable(writer.errorString()));
    // The refused append must leave the other program's file byte for byte as it was.
    QCOMPARE(fileBytes(path), QByteArray("Time;Value\r\n2026-05-05 09:00;25,00\r\n"));

    // A first line longer than any header, without its end, whether it comes whole or in pieces.
    const QByteArray endless(300, 'x');
    // Both sizes are qsizetype because std::min needs two arguments of one type. With pieces of 7
    // no single call sees an overlong line, so the parser has to add up the length across calls.
    for (qsizetype piece : {qsizetype(300), qsizetype(7)}) {
        TrendStore none;
        acquisition::LogParser parser(none);
        for (qsizetype at = 0; at < endless.size(); at += piece)
            parser.feed(endless.constData() + at, std::min(piece, endless.size() - at));
        parser.finish();
        QVERIFY(parser.foreign());
    }
}

void TestReadingLog::unwritableFolder()
{
    QTemporaryDir dir;
    // A file where the folder should be: no permission can be relied on when tests run as root.
    QVERIFY(writeBytes(dir.filePath(QStringLiteral("log")), "not a folder"));
    acquisition::ReadingLogWriter writer(dir.filePath(QStringLiteral("log")));
    QVERIFY(!writer.append(readings(1, 1, 1, {2500}), at("2026-05-05T09:00:03.000+08:00")));
    QVERIFY(!writer.errorString().isEmpty());
    // After a failure no file may be reported as the current one.
    QVERIFY(writer.currentFile().isEmpty());
}

// A full disk: the day's file is /dev/full, which takes no byte.
void TestReadingLog::diskFull()
{
    if (!QFileInfo::exists(QStringLiteral("/dev/full")))
        QSKIP("no /dev/full here");
    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("log"))));
    const QString path = dir.filePath(QStringLiteral("log/readings-2026-05-05.csv"));
    // The link stands under the name the writer will choose for that day. Opening it succeeds and
    // the error comes when bytes are written out, so the writer has to check that step too and not
    // just the opening.
    QVERIFY(QFile::link(QStringLiteral("/dev/full"), path));
    acquisition::ReadingLogWriter writer(dir.filePath(QStringLiteral("log")));
    QVERIFY(!writer.append(readings(1, 1, 1, {2500}), at("2026-05-05T09:00:03.000+08:00")));
    QVERIFY2(writer.errorString().contains(QDir::toNativeSeparators(path)), qPrintable(writer.errorString()));
    QVERIFY(writer.currentFile().isEmpty());
}

// No widgets are used, so a core application is enough and the test runs without a display.
QTEST_GUILESS_MAIN(TestReadingLog)
#include "tst_readinglog.moc"
