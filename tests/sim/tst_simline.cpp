// SPDX-License-Identifier: GPL-3.0-or-later
// qt6400-sim through its real executable and pseudo-terminal, as the tool meets it: what each
// request gets back (lengths, layouts and CRCs checked with the test's own sums), what it
// keeps in its files, the faults it puts on, and how it starts and ends.

#include "checks.h"
#include "ptypair.h"
#include "simport.h"
#include "simprocess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

using simtest::framed;
using simtest::hex;
using simtest::SimPort;
using testsupport::SimProcess;

namespace {

// A file that cannot be opened gives the same empty result as an empty file, so a comparison with
// expected content also fails when the file was never written.
QByteArray fileContent(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The directory comes from the environment variable QT6400_TEST_DATA, so the test has to be
// started with it set. Tests copy the fixture into a temporary directory before they hand it to
// the simulator, which writes to the file it is given.
QString fixture(const QString &name)
{
    return QDir(qEnvironmentVariable("QT6400_TEST_DATA")).filePath(name);
}

// A module at address 2 with four channels, the fixture tables and steady readings.
QStringList fixtureModule(const QString &serials)
{
    // Drift 0 keeps the readings at the values given here, so replies can be compared byte by
    // byte: 25.00 travels as 2500 hundredths, 09C4, and -2.00 as -200, FF38. The attached serial
    // is what a later read-in request finds.
    return {QStringLiteral("--address"), QStringLiteral("2"), QStringLiteral("--channels"),
            QStringLiteral("4"), QStringLiteral("--serials"), serials, QStringLiteral("--drift"),
            QStringLiteral("0"), QStringLiteral("--reading"), QStringLiteral("4:1=25.00"),
            QStringLiteral("--reading"), QStringLiteral("4:2=-2.00"), QStringLiteral("--reading"),
            QStringLiteral("4:3=absent"), QStringLiteral("--attach"),
            QStringLiteral("28 11 22 33 44 55 66 77")};
}

// The request the tool sends: eight bytes, or nine and fifteen with the trailing 0x00.
QByteArray request(const char *headHex)
{
    const QByteArray head = hex(headHex);
    // Two requests carry the extra zero: the serial write, recognised by its 12 head bytes
    // (address, function, sub-function, channel, position, seven serial bytes), and the search,
    // which has 6 head bytes like the others and is told apart by 06 0C. An 06 0B address change
    // therefore stays at eight bytes.
    const bool trailed = head.size() == 12 || (head.size() == 6 && head[1] == 0x06 && head[2] == 0x0C);
    return framed(head, trailed ? QByteArray(1, '\0') : QByteArray());
}

// A started qt6400-sim of our own, for the tests that signal it or watch its exit.
struct OwnSim {
    explicit OwnSim(const QStringList &args)
    {
        // The path of the terminal is the first line the simulator prints, so reading that line
        // also waits until it is ready. The device stays empty if the process fails to start or
        // ends without printing, and the tests check for that before they go on.
        process.start(SimProcess::executable(), args);
        if (!process.waitForStarted(5000))
            return;
        while (!process.canReadLine() && process.state() == QProcess::Running)
            process.waitForReadyRead(5000);
        device = QString::fromLocal8Bit(process.readLine()).trimmed();
    }
    ~OwnSim()
    {
        // A test that fails halfway returns early with the simulator still running; it is killed
        // and waited for here, so no process outlives its test.
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    // Gives the exit code if the process ended by itself, -1 if the signal ended it and -100 if it
    // was still running after 5 s. A result of 0 thus shows that the simulator caught the signal
    // and shut down in order.
    int endWith(int signal)
    {
        ::kill(pid_t(process.processId()), signal);
        if (!process.waitForFinished(5000))
            return -100;
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    // Processor time used so far, in clock ticks.
    qint64 cpuTicks() const
    {
        // The second field of the stat line is the program name in parentheses, which may itself
        // hold spaces or parentheses, so counting starts after the last closing one. From there
        // index 0 is the process state, field 3 of the line, which puts user time (field 14) at
        // index 11 and system time (field 15) at index 12.
        const QByteArray stat = fileContent(QStringLiteral("/proc/%1/stat").arg(process.processId()));
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        return fields.size() > 12 ? fields[11].toLongLong() + fields[12].toLongLong() : -1;
    }
    QProcess process;
    QString device;
};

// A finished run of the executable: its exit code and outputs.
struct Run {
    int code = -1;
    QByteArray out;
    QByteArray err;
};

// Meant for command lines on which the simulator ends by itself. If it has not ended after 5 s,
// the code stays -1 and both outputs stay empty, which matches none of the expected exit codes,
// and the QProcess destructor kills what is left.
Run runToEnd(const QStringList &args)
{
    QProcess process;
    process.start(SimProcess::executable(), args);
    Run run;
    if (!process.waitForFinished(5000))
        return run;
    run.code = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// Address 250 (FA) reaches the module whatever its own address is, so this request serves as a
// probe after others. Its reply is 7 bytes: address, 25, 02, the address again, 00 and two CRC
// bytes.
const QByteArray AddressRead = request("FA2502000001");

} // namespace

// Qt Test pairs each test with the _data slot of the same name and runs it once per row. Each run
// starts its own simulator, so a serial written or an address changed in one row does not reach
// the next.
class TestSimLine : public QObject {
    Q_OBJECT
private slots:
    void answers_data();
    void answers();
    void unansweredRequests_data();
    void unansweredRequests();
    void generatedTables();
    void writtenSerialKeptInFile();
    void unreadableTablesRefused();
    void addressChangeSurvivesRestart_data();
    void addressChangeSurvivesRestart();
    void faults_data();
    void faults();
    void faultKinds_data();
    void faultKinds();
    void portClosedAndReopened();
    void exclusiveHoldEndsWithKilledClient();
    void answersOnAnExistingDevice();
    void endsOnSignal_data();
    void endsOnSignal();
    void linkOverRegularFileRefused();
    void baudOnTheLine_data();
    void baudOnTheLine();
    void commandLine_data();
    void commandLine();
};

// The expected bytes are the whole reply with its CRC, since their number is also how many bytes
// the test asks for. A register request holds address, function, channel, first position and a
// two-byte count: 02 04 04 01 0002 reads positions 1 and 2 of channel 4. An error reply sets the
// top bit of the function, so 04 comes back as 84 and 22 as A2, followed by one error code.
void TestSimLine::answers_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QByteArray>("expected"); // without its CRC, except where a row says

    // Reply bytes of the register read as documented for this very request, CRC included.
    QTest::newRow("020404010002 documented reply") << request("020404010002") << hex("0204 0409C4FF38CAC7");
    QTest::newRow("020304010002 holding registers") << request("020304010002") << framed(hex("020304 09C4FF38"));
    QTest::newRow("020404030001 absent sensor") << request("020404030001") << framed(hex("020402 FFFF"));
    QTest::newRow("022202010002 two positions")
        << request("022202010002") << framed(hex("022202 021CB801000000A2 28FF123456789ABC"));
    QTest::newRow("022202010000 no position") << request("022202010000") << framed(hex("022202"));
    QTest::newRow("022202020001 empty position")
        << request("022202020001") << framed(hex("022202 0000000000000000"));
    // Channel 2 has a serial at position 16 only, so the reply is 15 empty positions of eight zero
    // bytes and then that serial. This row shows that empty positions keep their place in the
    // reply.
    QTest::newRow("022202020010 sixteenth position")
        << request("022202020010")
        << framed(hex("022202") + QByteArray(15 * 8, '\0') + hex("280A0F0000000000"));
    // The module completes the eighth byte: AN27's ROM 02 1C B8 01 00 00 00 has CRC-8 A2.
    QTest::newRow("02220C0305 AN27 serial completed")
        << request("02220C0305021CB801000000") << framed(hex("0222 0305 021CB801000000A2"));
    QTest::newRow("022201010304 read-in of the attached sensor")
        << request("022201010304") << framed(hex("022201 2811223344556677"));
    // The reply holds one count per channel, taken from the tables: two serials on channel 1, one
    // on channel 2 and none on channel 3.
    QTest::newRow("02060C010103 search three channels")
        << request("02060C010103") << framed(hex("02060C 020100"));
    QTest::newRow("02060C010100 search no channel") << request("02060C010100") << framed(hex("02060C"));
    QTest::newRow("FA2502000001 address through the wildcard") << AddressRead << framed(hex("022502 0200"));
    QTest::newRow("022502000001 address at its own") << request("022502000001") << framed(hex("022502 0200"));
    QTest::newRow("02060B000007 change echoes") << request("02060B000007") << request("02060B000007");
    QTest::newRow("02060B000000 change to 0 refused") << request("02060B000000") << framed(hex("028603"));
    QTest::newRow("021000000001 unknown function") << request("021000000001") << framed(hex("029001"));
    QTest::newRow("022205010001 unknown sub-function") << request("022205010001") << framed(hex("02A201"));
    QTest::newRow("020405000001 channel out of range") << request("020405000001") << framed(hex("028402"));
    QTest::newRow("020404010000 count 0") << request("020404010000") << framed(hex("028403"));
    // Two registers from position 255 would need position 256, which the one-byte position cannot
    // hold, so the request is refused as a whole instead of being answered in part.
    QTest::newRow("020404FF0002 past the channel") << request("020404FF0002") << framed(hex("028402"));
}

void TestSimLine::answers()
{
    QFETCH(QByteArray, sent);
    QFETCH(QByteArray, expected);
    QTemporaryDir dir;
    const QString serials = dir.filePath(QStringLiteral("serials.csv"));
    // The module works on a copy because several rows write serials, and the fixture has to stay
    // as it is for the other tests.
    QVERIFY(QFile::copy(fixture(QStringLiteral("serials.csv")), serials));
    SimProcess sim(fixtureModule(serials));
    SimPort port(sim.devicePath());
    QVERIFY2(port.isOpen(), qPrintable(sim.errorOutput()));

    // Asking for the expected length returns as soon as that many bytes are in; a reply that is
    // too short runs into the timeout and fails the comparison.
    const QByteArray reply = port.ask(sent, int(expected.size()));
    QCOMPARE(reply.toHex(' '), expected.toHex(' '));
    QVERIFY(simtest::crcOk(reply));
    // Exactly that long: the next reply starts right after it.
    QCOMPARE(port.ask(AddressRead, 7).mid(1, 1), hex("25"));
}

void TestSimLine::unansweredRequests_data()
{
    QTest::addColumn<QByteArray>("sent");
    QByteArray corrupted = request("020404010002");
    // Byte 7 is the last of the eight. Flipping one bit makes sure it differs from the right
    // value, whatever that value is.
    corrupted[7] = char(corrupted[7] ^ 0x01);
    QTest::newRow("020404010002 bad CRC") << corrupted;
    QByteArray corruptedWrite = request("02220C0305021CB801000000");
    // Byte 12 comes right after the twelve head bytes, so address, channel, position and serial
    // are still well formed. A simulator that wrote before checking the frame would store this
    // serial.
    corruptedWrite[12] = char(corruptedWrite[12] ^ 0x40);
    QTest::newRow("02220C0305 write with bad CRC") << corruptedWrite;
    QTest::newRow("030404010002 other address") << request("030404010002");
    QTest::newRow("FA0404010002 wildcard register read") << request("FA0404010002");
    QTest::newRow("000404010002 broadcast") << request("000404010002");
    QTest::newRow("0204040100 cut short") << hex("0204040100");
}

void TestSimLine::unansweredRequests()
{
    QFETCH(QByteArray, sent);
    QTemporaryDir dir;
    const QString serials = dir.filePath(QStringLiteral("serials.csv"));
    QVERIFY(QFile::copy(fixture(QStringLiteral("serials.csv")), serials));
    SimProcess sim(fixtureModule(serials));
    SimPort port(sim.devicePath());
    QVERIFY(port.isOpen());

    // The first bytes back belong to the request that follows: the one before got nothing.
    QVERIFY(port.write(sent));
    // Had the first request been answered, its reply would stand ahead of this one and the
    // comparison would fail at once, without waiting for a silence to time out. The cut-short row
    // also shows that leftover bytes do not spoil the request after them.
    QCOMPARE(port.ask(AddressRead, 7).toHex(' '), framed(hex("022502 0200")).toHex(' '));
    // The tables file is compared as well, since a rejected write could go unanswered and still be
    // stored.
    QCOMPARE(fileContent(serials), fileContent(fixture(QStringLiteral("serials.csv"))));
}

void TestSimLine::generatedTables()
{
    QTemporaryDir dir;
    const QString serials = dir.filePath(QStringLiteral("generated.csv"));
    SimProcess sim({QStringLiteral("--serials"), serials, QStringLiteral("--seed"), QStringLiteral("7")});
    QVERIFY(sim.isRunning());
    const QByteArray content = fileContent(serials);
    const QList<QByteArray> lines = content.split('\n');
    // With neither --channels nor --fill given, the file has ten channels of 16 positions, one
    // line each. Splitting at the newline leaves one empty element after the last line, hence 161.
    QCOMPARE(lines.size(), 10 * 16 + 1);
    QVERIFY(content.endsWith("\r\n"));

    // Channel 3 as the module reads it, against its lines of the file.
    SimPort port(sim.devicePath());
    // Sixteen positions of channel 3 take 3 header bytes, 128 bytes of serials and 2 of CRC, 133
    // in all.
    const QByteArray reply = port.ask(request("012202030010"), 8 * 16 + 5);
    QVERIFY(simtest::crcOk(reply));
    // A serial is written as eight pairs of hex digits with seven spaces, 23 characters. The
    // carriage return belongs to the pattern because the lines were split at the newline alone.
    static const QRegularExpression form(QStringLiteral("^3,(\\d+),\"([0-9A-F ]{23})\"\r$"));
    int seen = 0;
    for (const QByteArray &line : lines) {
        const auto match = form.match(QString::fromLatin1(line));
        if (!match.hasMatch())
            continue;
        const int position = match.captured(1).toInt();
        const QByteArray rom = QByteArray::fromHex(match.captured(2).toLatin1());
        QCOMPARE(quint8(rom[0]), quint8(0x28));
        QCOMPARE(simtest::maximCrc8(rom.left(7)), quint8(rom[7]));
        // Serials follow the three header bytes in order of position, counted from 1: position 1
        // starts at byte 3 and position 16 at byte 123.
        QCOMPARE(reply.mid(3 + 8 * (position - 1), 8).toHex(' '), rom.toHex(' '));
        ++seen;
    }
    // Without this count the loop would pass even if no line matched the pattern and nothing had
    // been compared.
    QCOMPARE(seen, 16);

    // The seed alone decides the tables.
    const QString again = dir.filePath(QStringLiteral("again.csv"));
    const QString other = dir.filePath(QStringLiteral("other.csv"));
    SimProcess same({QStringLiteral("--serials"), again, QStringLiteral("--seed"), QStringLiteral("7")});
    SimProcess different({QStringLiteral("--serials"), other, QStringLiteral("--seed"), QStringLiteral("8")});
    QVERIFY(same.isRunning() && different.isRunning());
    QCOMPARE(fileContent(again), content);
    QVERIFY(fileContent(other) != content);

    // A read-in without --attach takes in a new sensor, as realistic and as reproducible.
    const QByteArray readIn = request("012201011104");
    // The request names channel 1, position 17 (hex 11), one past the 16 filled at the start, so
    // the sensor taken in replaces none. The reply is 3 header bytes, 8 of serial and 2 of CRC.
    const QByteArray taken = port.ask(readIn, 13);
    QVERIFY(simtest::crcOk(taken));
    const QByteArray rom = taken.mid(3, 8);
    QCOMPARE(quint8(rom[0]), quint8(0x28));
    QCOMPARE(simtest::maximCrc8(rom.left(7)), quint8(rom[7]));
    // The file content was read before the read-in, so this shows that the new sensor repeats none
    // of the generated serials. Upper case is needed to match the way the file writes them.
    QVERIFY(!content.contains(rom.toHex(' ').toUpper()));
    SimPort samePort(same.devicePath());
    // The first simulator had already answered a table read and this one had not, so equal serials
    // also show that reading does not change which sensor comes next. Only the seed and the number
    // of read-ins may count.
    QCOMPARE(samePort.ask(readIn, 13).toHex(' '), taken.toHex(' '));
    SimPort otherPort(different.devicePath());
    QVERIFY(otherPort.ask(readIn, 13).mid(3, 8) != rom);
}

void TestSimLine::writtenSerialKeptInFile()
{
    QTemporaryDir dir;
    const QString serials = dir.filePath(QStringLiteral("serials.csv"));
    QVERIFY(QFile::copy(fixture(QStringLiteral("serials.csv")), serials));
    // QFile::copy carries over the permissions of its source. If the fixtures are read-only, so is
    // the copy, and the simulator could not store the serials in it.
    QFile::setPermissions(serials, QFile::ReadOwner | QFile::WriteOwner);
    {
        // The block ends the first simulator and closes its port before the file is read and a
        // second one is started on it.
        SimProcess sim(fixtureModule(serials));
        SimPort port(sim.devicePath());
        QCOMPARE(port.ask(request("02220C0102" "28334455667788"), 14).size(), 14);
        QCOMPARE(port.ask(request("022201030704"), 13).size(), 13);
        QCOMPARE(sim.stop(), 0);
    }
    const quint8 crc = simtest::maximCrc8(hex("28334455667788"));
    // The file holds a CRC below 16 with a leading zero, so the number is padded to two digits.
    const QByteArray written = "28 33 44 55 66 77 88 " + QByteArray::number(crc, 16).toUpper().rightJustified(2, '0');
    // The written serial has replaced the one at position 2 of channel 1, the read-in has added
    // position 7 of channel 3, and lines are in order of channel and position. Empty positions
    // have no line.
    QCOMPARE(fileContent(serials),
             "1,1,\"02 1C B8 01 00 00 00 A2\"\r\n1,2,\"" + written + "\"\r\n"
             "2,16,\"28 0A 0F 00 00 00 00 00\"\r\n3,7,\"28 11 22 33 44 55 66 77\"\r\n");

    // A new run serves what the file now holds.
    SimProcess sim(fixtureModule(serials));
    SimPort port(sim.devicePath());
    // The reply is 3 header bytes, two serials and the CRC, 21 bytes; the second serial starts at
    // byte 11.
    QCOMPARE(port.ask(request("022202010002"), 21).mid(11, 8), hex(written.constData()));
}

void TestSimLine::unreadableTablesRefused()
{
    QTemporaryDir dir;
    const QString serials = dir.filePath(QStringLiteral("serials.csv"));
    const QByteArray broken = "1,1,\"28 FF 12 34 56 78 9A BC\"\r\n1,2,\"28 FF 12\"\r\n";
    QFile file(serials);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(broken) == broken.size());
    file.close();
    const Run run = runToEnd({QStringLiteral("--serials"), serials});
    QCOMPARE(run.code, 2);
    QVERIFY2(run.err.contains("line 2"), run.err.constData());
    // Nothing on standard output means that no terminal path was announced, so a caller waiting
    // for one does not take the refused start for a running module.
    QVERIFY(run.out.isEmpty());
    // The file must survive the refusal byte for byte; replacing it with generated tables would
    // lose what the user had in it.
    QCOMPARE(fileContent(serials), broken);
}

void TestSimLine::addressChangeSurvivesRestart_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("stateFile"); // where the address is kept
    QTest::newRow("--state") << QStringLiteral("--state") << QStringLiteral("module.state")
                             << QStringLiteral("module.state");
    QTest::newRow("beside --serials") << QStringLiteral("--serials") << QStringLiteral("serials.csv")
                                      << QStringLiteral("serials.csv.state");
}

void TestSimLine::addressChangeSurvivesRestart()
{
    QFETCH(QString, option);
    QFETCH(QString, file);
    QFETCH(QString, stateFile);
    QTemporaryDir dir;
    const QStringList args{option, dir.filePath(file)};
    {
        SimProcess sim(args);
        SimPort port(sim.devicePath());
        // The reply to an address change is the request itself and still carries the old address
        // 1. The change applies from the next request on, so the read to address 1 stays
        // unanswered and the first bytes back come from address 7.
        QCOMPARE(port.ask(request("01060B000007"), 8), request("01060B000007"));
        QVERIFY(port.write(request("010401000001")));
        QCOMPARE(port.ask(request("070401000001"), 7).left(3), hex("070402"));
        QCOMPARE(sim.stop(), 0);
    }
    QCOMPARE(fileContent(dir.filePath(stateFile)), QByteArray("address=7\r\n"));
    // The second run is told to use address 1 and still answers at 7: a stored address takes
    // precedence over --address.
    SimProcess sim(args + QStringList{QStringLiteral("--address"), QStringLiteral("1")});
    SimPort port(sim.devicePath());
    QVERIFY(port.write(request("010401000001")));
    QCOMPARE(port.ask(AddressRead, 7), framed(hex("072502 0700")));
}

void TestSimLine::faults_data()
{
    // Each row sends a register read (9 reply bytes) and then an address read (7 bytes); the
    // faults are limited to the register read unless the row says otherwise.
    QTest::addColumn<QStringList>("args");
    // A fault on the first reply must leave the second in its place right behind, so both are
    // compared as one run of bytes. Truncating the 9-byte register reply by 2 and leaving the
    // address reply whole gives 7 + 7 bytes.
    QTest::addColumn<QByteArray>("expected"); // both replies as they arrive
    QTest::addColumn<int>("minFirstMs");
    QTest::addColumn<int>("pieces");

    const QByteArray read = hex("0204 0409C4FF38CAC7");
    const QByteArray address = framed(hex("022502 0200"));
    const QStringList onRead{QStringLiteral("--fault-kind"), QStringLiteral("read")};
    QByteArray badCrc = read;
    // Byte 7 is the first of the two CRC bytes; the fault inverts all its bits and leaves the data
    // before it correct.
    badCrc[7] = char(~quint8(badCrc[7]));

    QTest::newRow("delay 400") << (onRead + QStringList{"--delay", "400"}) << read + address << 400 << 1;
    // The 250 ms gaps are well above the 120 ms at which the test counts a new piece. The address
    // reply follows the last part directly and counts with it, so there are three pieces and not
    // four.
    QTest::newRow("split 3 gap 250") << (onRead + QStringList{"--split", "3", "--gap", "250"})
                                     << read + address << 0 << 3;
    QTest::newRow("truncate 2") << (onRead + QStringList{"--truncate", "2"}) << read.left(7) + address << 0 << 1;
    QTest::newRow("bad crc") << (onRead + QStringList{"--bad-crc"}) << badCrc + address << 0 << 1;
    QTest::newRow("silent") << (onRead + QStringList{"--silent"}) << address << 0 << 1;
    QTest::newRow("kind address only") << QStringList{"--fault-kind", "address", "--truncate", "3"}
                                       << read + address.left(4) << 0 << 1;
    QTest::newRow("two kinds") << QStringList{"--fault-kind", "read,address", "--truncate", "1"}
                               << read.left(8) + address.left(6) << 0 << 1;
    QTest::newRow("all kinds") << QStringList{"--truncate", "2"} << read.left(7) + address.left(5) << 0 << 1;
    QTest::newRow("first reply only") << QStringList{"--fault-times", "1", "--silent"} << address << 0 << 1;
}

void TestSimLine::faults()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, expected);
    QFETCH(int, minFirstMs);
    QFETCH(int, pieces);
    QTemporaryDir dir;
    const QString serials = dir.filePath(QStringLiteral("serials.csv"));
    QVERIFY(QFile::copy(fixture(QStringLiteral("serials.csv")), serials));
    SimProcess sim(fixtureModule(serials) + args);
    SimPort port(sim.devicePath());
    QVERIFY2(port.isOpen(), qPrintable(sim.errorOutput()));

    // Both requests are sent before anything is read, so the second is already waiting while the
    // first reply is delayed or split. It must not be answered ahead of it.
    QVERIFY(port.write(request("020404010002")));
    QVERIFY(port.write(AddressRead));
    const SimPort::Arrival got = port.readTimed(int(expected.size()), 5000, 120);
    QCOMPARE(got.bytes.toHex(' '), expected.toHex(' '));
    // The clock starts in readTimed, after both requests have been written, so part of the delay
    // may have passed by then. The 5 ms allow for that.
    QVERIFY2(got.firstMs >= minFirstMs - 5, qPrintable(QString::number(got.firstMs)));
    QCOMPARE(got.pieces, pieces);
}

void TestSimLine::faultKinds_data()
{
    // Each row limits a one-byte truncation to one kind and sends every kind of request in
    // turn: only the reply of the named kind comes one byte short. The search goes before the
    // write and the read-in, which change the counts it reports, and the change goes last.
    QTest::addColumn<QString>("kind");
    for (const char *kind : {"read", "serials", "search", "address", "other", "write", "readin", "change"})
        QTest::newRow(kind) << QString::fromLatin1(kind);
}

void TestSimLine::faultKinds()
{
    QFETCH(QString, kind);
    struct Exchange {
        QString kind;
        QByteArray request;
        QByteArray reply;
    };
    const QList<Exchange> exchanges = {
        {"read", request("020404010002"), hex("0204 0409C4FF38CAC7")},
        {"serials", request("022202010002"), framed(hex("022202 021CB801000000A2 28FF123456789ABC"))},
        {"search", request("02060C010103"), framed(hex("02060C 020100"))},
        {"address", AddressRead, framed(hex("022502 0200"))},
        {"other", request("021000000001"), framed(hex("029001"))},
        {"write", request("02220C0305021CB801000000"), framed(hex("0222 0305 021CB801000000A2"))},
        {"readin", request("022201010304"), framed(hex("022201 2811223344556677"))},
        {"change", request("02060B000007"), request("02060B000007")},
    };
    QTemporaryDir dir;
    const QString serials = dir.filePath(QStringLiteral("serials.csv"));
    QVERIFY(QFile::copy(fixture(QStringLiteral("serials.csv")), serials));
    SimProcess sim(fixtureModule(serials) + QStringList{"--fault-kind", kind, "--truncate", "1"});
    SimPort port(sim.devicePath());
    QVERIFY2(port.isOpen(), qPrintable(sim.errorOutput()));

    // A reply that was not cut short leaves a byte ahead of the next reply; one that was cut
    // short unasked for leaves the read waiting for a byte that never comes.
    for (const Exchange &exchange : exchanges) {
        const QByteArray expected = exchange.kind == kind ? exchange.reply.chopped(1) : exchange.reply;
        const QByteArray got = port.ask(exchange.request, int(expected.size()), 1000);
        QVERIFY2(got == expected, qPrintable(exchange.kind + QLatin1Char(' ') + QString::fromLatin1(got.toHex(' '))));
    }
    // By now the module has moved to address 7. This last read shows that the change reply left no
    // byte behind; in the row for the address kind the probe itself comes one byte short.
    const QByteArray probe = kind == QLatin1String("address") ? framed(hex("072502 0700")).chopped(1)
                                                              : framed(hex("072502 0700"));
    QCOMPARE(port.ask(AddressRead, int(probe.size()), 1000).toHex(' '), probe.toHex(' '));
}

void TestSimLine::portClosedAndReopened()
{
    // OwnSim is used here because the test needs the process itself, for its state and its
    // processor time.
    OwnSim sim({});
    QVERIFY(!sim.device.isEmpty());
    {
        SimPort port(sim.device);
        QCOMPARE(port.ask(request("010401000001"), 7).size(), 7);
    }
    // With the tool's end closed the simulator neither ends nor spins.
    const qint64 before = sim.cpuTicks();
    QTest::qWait(500);
    QCOMPARE(sim.process.state(), QProcess::Running);
    // At the usual 100 ticks a second, a loop spinning on the closed terminal would use about 50
    // ticks in these 500 ms; a simulator that sleeps uses next to none.
    QVERIFY2(sim.cpuTicks() - before <= 5, qPrintable(QString::number(sim.cpuTicks() - before)));
    SimPort again(sim.device);
    QCOMPARE(again.ask(request("010401000001"), 7).left(3), hex("010402"));
}

// The tool holds the terminal exclusive while it has it open (TIOCEXCL). Killed with SIGKILL it
// never gives the hold back; the simulator must, or the next user other than root is told the
// port is in use by another program.
void TestSimLine::exclusiveHoldEndsWithKilledClient()
{
    OwnSim sim({});
    QVERIFY(!sim.device.isEmpty());
    const QByteArray device = QFile::encodeName(sim.device);
    // The exclusive flag as whoever looks sees it; -1 when the terminal cannot be opened.
    const auto held = [&device] {
        const int fd = ::open(device.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        // For an ordinary user the hold shows as EBUSY when opening. Root gets past it and opens
        // the terminal anyway, so for root the flag has to be asked for with TIOCGEXCL.
        if (fd < 0)
            return errno == EBUSY ? 1 : -1;
        int exclusive = -1;
        const bool asked = ::ioctl(fd, TIOCGEXCL, &exclusive) == 0;
        ::close(fd);
        return asked ? exclusive : -1;
    };
    QTemporaryDir settings;
    const QStringList read = {QStringLiteral("--port"), sim.device, QStringLiteral("--settings"), settings.path(),
                              QStringLiteral("--address"), QStringLiteral("1"), QStringLiteral("read"),
                              QStringLiteral("--count"), QStringLiteral("1")};
    // A user other than root, whom the flag stops (a run as root plays one).
    QStringList tool = {qEnvironmentVariable("QT6400_CTL")};
    // User 65534 needs access to the terminal, which the simulator created as root, and to the
    // settings directory, which QTemporaryDir makes private to its owner. setpriv then turns
    // itself into the tool, so killing the client kills the tool and not a wrapper around it.
    if (::geteuid() == 0) {
        QCOMPARE(::chmod(device.constData(), 0666), 0);
        QCOMPARE(::chmod(QFile::encodeName(settings.path()).constData(), 0755), 0);
        tool = QStringList{QStringLiteral("setpriv"), QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                           QStringLiteral("--clear-groups")} + tool;
    }
    QProcess client;
    client.start(tool.first(), tool.mid(1) + read + QStringList{QStringLiteral("--watch"), QStringLiteral("100")});
    QVERIFY(client.waitForStarted());
    QByteArray out;
    // The output is collected over the retries because a line may arrive in parts. Waiting for the
    // first reading makes sure that the tool has the port open and held before the flag is
    // checked.
    QTRY_VERIFY2_WITH_TIMEOUT((out += client.readAllStandardOutput()).contains(",1,1,1,"),
                              client.readAllStandardError().constData(), 10000);
    QCOMPARE(held(), 1);
    client.kill();
    QVERIFY(client.waitForFinished());
    // The simulator clears the flag some time after the client is gone, so the check is repeated
    // for up to 5 s.
    QTRY_COMPARE_WITH_TIMEOUT(held(), 0, 5000);

    QProcess next;
    // The second client runs as the same user as the first, without --watch, so it reads once and
    // ends. Its exit code shows that an ordinary user can open the port again.
    next.start(tool.first(), tool.mid(1) + read);
    QVERIFY(next.waitForFinished(10000));
    QVERIFY2(next.exitCode() == 0, next.readAllStandardError().constData());
    QCOMPARE(sim.process.state(), QProcess::Running);
}

void TestSimLine::answersOnAnExistingDevice()
{
    // The pair is declared before the simulator, so it is destroyed after it and the terminal
    // exists for as long as the simulator uses it. The test talks through the other end of the
    // pair.
    testsupport::PtyPair line;
    QVERIFY(line.isValid());
    SimProcess sim({QStringLiteral("--device"), line.slavePath(), QStringLiteral("--address"),
                    QStringLiteral("9")});
    QCOMPARE(sim.devicePath(), line.slavePath());
    QVERIFY(line.write(request("FA2502000001")));
    QCOMPARE(line.readExactly(7, 3000), framed(hex("092502 0900")));
}

void TestSimLine::endsOnSignal_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

void TestSimLine::endsOnSignal()
{
    QFETCH(int, signal);
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("ttyQT6400"));
    // A link left by an earlier run that did not end cleanly is replaced.
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("gone")), link));
    // The link's target does not exist, as after a run that was killed: its terminal went away and
    // the link stayed. The simulator has to replace it with one to its new terminal.
    OwnSim sim({QStringLiteral("--link"), link});
    QVERIFY(!sim.device.isEmpty());
    QCOMPARE(QFileInfo(link).symLinkTarget(), sim.device);
    {
        SimPort port(link);
        QCOMPARE(port.ask(request("010401000001"), 7).size(), 7);
    }
    QCOMPARE(sim.endWith(signal), 0);
    // isSymLink looks at the link itself. exists would follow it and also report false for a link
    // left pointing at a terminal that is gone.
    QVERIFY(!QFileInfo(link).isSymLink());
}

void TestSimLine::linkOverRegularFileRefused()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("notes.txt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("keep me") == 7);
    file.close();
    // A link left behind may be replaced, but a regular file under that name is the user's own, so
    // the start is refused with code 2 and the content stays.
    const Run run = runToEnd({QStringLiteral("--link"), path});
    QCOMPARE(run.code, 2);
    QCOMPARE(fileContent(path), QByteArray("keep me"));
}

void TestSimLine::baudOnTheLine_data()
{
    QTest::addColumn<QString>("baud");
    QTest::addColumn<int>("speed");
    QTest::newRow("9600") << QStringLiteral("9600") << int(B9600);
    QTest::newRow("19200") << QStringLiteral("19200") << int(B19200);
}

void TestSimLine::baudOnTheLine()
{
    QFETCH(QString, baud);
    QFETCH(int, speed);
    SimProcess sim({QStringLiteral("--baud"), baud});
    // Opened as a plain file because SimPort puts its own raw settings on the line, which would
    // hide what the simulator had set: the speed, eight data bits, no parity and one stop bit.
    QFile device(sim.devicePath());
    QVERIFY(device.open(QIODevice::ReadWrite | QIODevice::Unbuffered));
    termios tio{};
    QCOMPARE(tcgetattr(device.handle(), &tio), 0);
    QCOMPARE(int(cfgetospeed(&tio)), speed);
    QCOMPARE(int(tio.c_cflag & CSIZE), int(CS8));
    QCOMPARE(int(tio.c_cflag & (PARENB | CSTOPB)), 0);
}

void TestSimLine::commandLine_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    // A list of words separated by spaces, each of which has to appear somewhere in the output. An
    // expected phrase with a space in it would be checked as separate words.
    QTest::addColumn<QByteArray>("says");
    QTest::newRow("help names every option")
        << QStringList{"--help"} << 0
        << QByteArray("--device --link --address --baud --pace --no-pace --turnaround --check-baud "
                      "--no-check-baud --channels --seed --fill --serials --state --attach --drift "
                      "--reading --delay --split --gap --truncate --bad-crc --silent --fault-kind "
                      "--fault-times --verbose");
    QTest::newRow("help tells the bus and the wildcard")
        << QStringList{"--help"} << 0 << QByteArray("1,5,17 FILE.<address> 250 collide --pace");
    QTest::newRow("baud 4800") << QStringList{"--baud", "4800"} << 2 << QByteArray("--baud");
    // 250 is the wildcard that every module answers to, so no module may have it as its own
    // address.
    QTest::newRow("address 250") << QStringList{"--address", "250"} << 2 << QByteArray("--address");
    QTest::newRow("address twice on the bus") << QStringList{"--address", "1,5,1"} << 2 << QByteArray("1,5,1");
    QTest::newRow("address list with 0") << QStringList{"--address", "0,5"} << 2 << QByteArray("--address");
    QTest::newRow("address list with a gap") << QStringList{"--address", "1,,5"} << 2 << QByteArray("--address");
    QTest::newRow("turnaround negative") << QStringList{"--pace", "--turnaround", "-1"} << 2
                                         << QByteArray("--turnaround");
    QTest::newRow("unknown kind") << QStringList{"--fault-kind", "reads"} << 2 << QByteArray("reads");
    QTest::newRow("attach seven bytes") << QStringList{"--attach", "28 FF 12 34 56 78 9A"} << 2
                                        << QByteArray("--attach");
    QTest::newRow("reading out of range") << QStringList{"--reading", "1:1=500"} << 2 << QByteArray("--reading");
    QTest::newRow("unknown option") << QStringList{"--speed", "1"} << 2 << QByteArray("speed");
}

void TestSimLine::commandLine()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QByteArray, says);
    const Run run = runToEnd(args);
    QCOMPARE(run.code, code);
    // Help goes to standard output and ends with 0; a refused command line explains itself on
    // standard error and ends with 2. An option that was wrongly accepted would leave the
    // simulator running, and runToEnd would then return -1.
    const QByteArray text = code == 0 ? run.out : run.err;
    for (const QByteArray &word : says.split(' '))
        QVERIFY2(text.contains(word), word.constData());
}

QTEST_GUILESS_MAIN(TestSimLine)
#include "tst_simline.moc"
