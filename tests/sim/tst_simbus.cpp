// SPDX-License-Identifier: GPL-3.0-or-later
// qt6400-sim as a real line: replies at the pace of the baud rate after a turnaround, several
// modules on one bus each with its own files, and requests at the wrong line speed ignored.

#include "checks.h"
#include "simport.h"
#include "simprocess.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using simtest::framed;
using simtest::hex;
using simtest::SimPort;
using testsupport::SimProcess;

namespace {

QByteArray fileContent(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray request(const char *headHex)
{
    const QByteArray head = hex(headHex);
    return framed(head, head.size() == 12 ? QByteArray(1, '\0') : QByteArray());
}

// Microseconds a character of 10 bits takes at baud.
double characterUs(int baud)
{
    return 10 * 1e6 / baud;
}

// A loaded test machine may hold either process back now and then; the simulator's pace is
// what is measured, so a round it spoiled is run again before the figures are judged.
constexpr int Rounds = 3;

// The reply to request as it arrives, timed from the end of the request.
SimPort::Arrival timedReply(SimPort &port, const QByteArray &sent, int length)
{
    if (!port.write(sent))
        return {};
    return port.readTimed(length, 3000, 1);
}

// The module of slot `address` on a bus: its tables file and its state file.
QString slotFile(const QString &serials, int address)
{
    return serials + QLatin1Char('.') + QString::number(address);
}

QString stateFile(const QString &serials, int address)
{
    return serials + QStringLiteral(".state.") + QString::number(address);
}

QStringList busArgs(const QString &addresses, const QString &serials)
{
    return {QStringLiteral("--address"), addresses, QStringLiteral("--serials"), serials,
            QStringLiteral("--drift"), QStringLiteral("0"), QStringLiteral("--channels"),
            QStringLiteral("2"), QStringLiteral("--fill"), QStringLiteral("2")};
}

// The ROM code at channel 1 position 1 as the tables file holds it.
QByteArray firstRomInFile(const QString &path)
{
    const QByteArray content = fileContent(path);
    const qsizetype quote = content.indexOf("1,1,\"");
    return quote < 0 ? QByteArray() : QByteArray::fromHex(content.mid(quote + 5, 23).replace(' ', ""));
}

} // namespace

class TestSimBus : public QObject {
    Q_OBJECT
private slots:
    void pacedReply_data();
    void pacedReply();
    void turnaround_data();
    void turnaround();
    void unpacedInstant_data();
    void unpacedInstant();
    void busAnswersEachModule();
    void busWritesKeptPerModule();
    void busAddressChangeOfOneModule();
    void busWildcardAnswersInTurn_data();
    void busWildcardAnswersInTurn();
    void lineSpeedCheck_data();
    void lineSpeedCheck();
};

void TestSimBus::pacedReply_data()
{
    QTest::addColumn<int>("baud");
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<int>("length");
    const QByteArray read16 = request("010401010010");    // 16 registers: 37 bytes back
    const QByteArray serials25 = request("012202010019"); // 25 positions: 205 bytes back
    QTest::newRow("9600 register read 37 bytes") << 9600 << read16 << 37;
    QTest::newRow("9600 serials read 205 bytes") << 9600 << serials25 << 205;
    QTest::newRow("19200 register read 37 bytes") << 19200 << read16 << 37;
    QTest::newRow("19200 serials read 205 bytes") << 19200 << serials25 << 205;
}

void TestSimBus::pacedReply()
{
    QFETCH(int, baud);
    QFETCH(QByteArray, sent);
    QFETCH(int, length);
    SimProcess sim({QStringLiteral("--pace"), QStringLiteral("--baud"), QString::number(baud)});
    SimPort port(sim.devicePath());
    QVERIFY2(port.isOpen(), qPrintable(sim.errorOutput()));

    // The reply takes its line time, turnaround ahead, and its bytes come spread over it, the
    // first one character after the turnaround.
    const double lineUs = length * characterUs(baud);
    const double spanUs = (length - 1) * characterUs(baud);
    const double allowedUs = lineUs / 10;
    QString figures;
    bool within = false;
    for (int round = 0; round < Rounds && !within; ++round) {
        const SimPort::Arrival got = timedReply(port, sent, length);
        QCOMPARE(got.bytes.size(), length);
        QVERIFY(simtest::crcOk(got.bytes));
        const double total = double(got.lastUs);
        const double span = double(got.lastUs - got.firstUs);
        figures = QStringLiteral("span %1 us (line %2), request to last byte %3 us (5000 + line)")
                      .arg(span).arg(spanUs).arg(total);
        within = std::abs(span - spanUs) <= allowedUs && std::abs(total - 5000 - lineUs) <= allowedUs
              && got.pieces >= length / 4;
    }
    QVERIFY2(within, qPrintable(figures));
}

void TestSimBus::turnaround_data()
{
    QTest::addColumn<QString>("turnaround");
    QTest::addColumn<int>("turnaroundUs");
    QTest::newRow("default 5 ms") << QString() << 5000;
    QTest::newRow("0 ms") << QStringLiteral("0") << 0;
    QTest::newRow("40 ms") << QStringLiteral("40") << 40000;
}

void TestSimBus::turnaround()
{
    QFETCH(QString, turnaround);
    QFETCH(int, turnaroundUs);
    QStringList args{QStringLiteral("--pace")};
    if (!turnaround.isEmpty())
        args << QStringLiteral("--turnaround") << turnaround;
    SimProcess sim(args);
    SimPort port(sim.devicePath());
    QVERIFY2(port.isOpen(), qPrintable(sim.errorOutput()));

    // The first byte is in one character after the turnaround: never sooner, and not much later.
    const double expectedUs = turnaroundUs + characterUs(19200);
    QString figures;
    bool within = false;
    for (int round = 0; round < Rounds && !within; ++round) {
        const SimPort::Arrival got = timedReply(port, request("FA2502000001"), 7);
        QCOMPARE(got.bytes, framed(hex("012502 0100")));
        figures = QStringLiteral("first byte after %1 us, expected %2 us").arg(got.firstUs).arg(expectedUs);
        within = got.firstUs >= expectedUs - 100 && got.firstUs <= expectedUs + 1000 + expectedUs / 10;
    }
    QVERIFY2(within, qPrintable(figures));
}

void TestSimBus::unpacedInstant_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("no --pace") << QStringList{};
    QTest::newRow("--no-pace wins over --pace") << QStringList{"--pace", "--no-pace", "--turnaround", "50"};
}

void TestSimBus::unpacedInstant()
{
    QFETCH(QStringList, args);
    SimProcess sim(args);
    SimPort port(sim.devicePath());
    QVERIFY2(port.isOpen(), qPrintable(sim.errorOutput()));

    // 205 bytes would take 107 ms at 19200 baud; written at once they come as one piece.
    const SimPort::Arrival got = timedReply(port, request("012202010019"), 205);
    QCOMPARE(got.bytes.size(), 205);
    QCOMPARE(got.pieces, 1);
    QVERIFY2(got.lastUs < 50000, qPrintable(QString::number(got.lastUs)));
}

void TestSimBus::busAnswersEachModule()
{
    QTemporaryDir dir;
    const QString serials = dir.filePath(QStringLiteral("bus.csv"));
    SimProcess sim(busArgs(QStringLiteral("1,5,17"), serials));
    SimPort port(sim.devicePath());
    QVERIFY2(port.isOpen(), qPrintable(sim.errorOutput()));

    // Each module answers at its own address from its own tables, and they differ.
    QList<QByteArray> roms;
    for (const int address : {1, 5, 17}) {
        const QByteArray rom = firstRomInFile(slotFile(serials, address));
        QCOMPARE(rom.size(), 8);
        QVERIFY(!roms.contains(rom));
        roms.append(rom);
        const QByteArray head = QByteArray(1, char(address)) + hex("2202010001");
        QCOMPARE(port.ask(framed(head), 13).toHex(' '), framed(QByteArray(1, char(address)) + hex("2202") + rom).toHex(' '));
        const QByteArray read = port.ask(framed(QByteArray(1, char(address)) + hex("0401010001")), 7);
        QCOMPARE(read.left(3), QByteArray(1, char(address)) + hex("0402"));
    }
    QVERIFY(!QFile::exists(serials));

    // An address no module has gets nothing: the next bytes back are the probe's.
    QVERIFY(port.write(request("020401010001")));
    QCOMPARE(port.ask(request("110401010001"), 7).left(3).toHex(' '), hex("110402").toHex(' '));
}

void TestSimBus::busWritesKeptPerModule()
{
    QTemporaryDir dir;
    const QString serials = dir.filePath(QStringLiteral("bus.csv"));
    const QByteArray rom = hex("28 33 44 55 66 77 88") + char(simtest::maximCrc8(hex("28334455667788")));
    QByteArray untouched1;
    QByteArray untouched17;
    {
        SimProcess sim(busArgs(QStringLiteral("1,5,17"), serials));
        SimPort port(sim.devicePath());
        QVERIFY2(port.isOpen(), qPrintable(sim.errorOutput()));
        untouched1 = fileContent(slotFile(serials, 1));
        untouched17 = fileContent(slotFile(serials, 17));
        QCOMPARE(port.ask(request("05220C0101" "28334455667788"), 14), framed(hex("05220101") + rom));
        QCOMPARE(firstRomInFile(slotFile(serials, 5)).toHex(' '), rom.toHex(' '));
        QCOMPARE(fileContent(slotFile(serials, 1)), untouched1);
        QCOMPARE(fileContent(slotFile(serials, 17)), untouched17);
        QCOMPARE(sim.stop(), 0);
    }
    // A new run of the same bus serves each module from its own file again.
    SimProcess sim(busArgs(QStringLiteral("1,5,17"), serials));
    SimPort port(sim.devicePath());
    QCOMPARE(port.ask(request("052202010001"), 13).mid(3, 8).toHex(' '), rom.toHex(' '));
    QVERIFY(port.ask(request("012202010001"), 13).mid(3, 8) != rom);
    QCOMPARE(fileContent(slotFile(serials, 1)), untouched1);
}

void TestSimBus::busAddressChangeOfOneModule()
{
    QTemporaryDir dir;
    const QString serials = dir.filePath(QStringLiteral("bus.csv"));
    QByteArray romOf5;
    {
        SimProcess sim(busArgs(QStringLiteral("1,5,17"), serials));
        SimPort port(sim.devicePath());
        QVERIFY2(port.isOpen(), qPrintable(sim.errorOutput()));
        romOf5 = firstRomInFile(slotFile(serials, 5));
        QCOMPARE(port.ask(request("05060B000007"), 8), request("05060B000007"));
        // 5 is gone, 7 answers with the tables of the module that moved, 1 and 17 stay.
        QVERIFY(port.write(request("050401010001")));
        QCOMPARE(port.ask(request("072202010001"), 13).mid(3, 8).toHex(' '), romOf5.toHex(' '));
        QCOMPARE(port.ask(request("010401010001"), 7).left(3), hex("010402"));
        QCOMPARE(port.ask(request("110401010001"), 7).left(3), hex("110402"));
        QCOMPARE(sim.stop(), 0);
    }
    // The move is kept in the state file of that module's slot only.
    QCOMPARE(fileContent(stateFile(serials, 5)), QByteArray("address=7\r\n"));
    QVERIFY(!QFile::exists(stateFile(serials, 1)) && !QFile::exists(stateFile(serials, 17)));
    QVERIFY(!QFile::exists(serials + QStringLiteral(".state")));
    SimProcess sim(busArgs(QStringLiteral("1,5,17"), serials));
    SimPort port(sim.devicePath());
    QCOMPARE(port.ask(request("FA2502000001"), 21).toHex(' '),
             (framed(hex("012502 0100")) + framed(hex("072502 0700")) + framed(hex("112502 1100"))).toHex(' '));
}

void TestSimBus::busWildcardAnswersInTurn_data()
{
    QTest::addColumn<QStringList>("pace");
    QTest::newRow("instant") << QStringList{};
    QTest::newRow("paced") << QStringList{"--pace"};
}

void TestSimBus::busWildcardAnswersInTurn()
{
    QFETCH(QStringList, pace);
    // Every module answers the address read at 250, in the order --address names them.
    SimProcess sim(pace + QStringList{"--address", "17,1,5"});
    SimPort port(sim.devicePath());
    QVERIFY2(port.isOpen(), qPrintable(sim.errorOutput()));
    const QByteArray replies = framed(hex("112502 1100")) + framed(hex("012502 0100")) + framed(hex("052502 0500"));
    const SimPort::Arrival got = timedReply(port, request("FA2502000001"), 21);
    QCOMPARE(got.bytes.toHex(' '), replies.toHex(' '));
    // Paced, each waits its turnaround after the one before: three of 5 ms and 7 characters.
    if (!pace.isEmpty())
        QVERIFY2(got.lastUs >= 3 * (5000 + 7 * characterUs(19200)) - 100, qPrintable(QString::number(got.lastUs)));
}

void TestSimBus::lineSpeedCheck_data()
{
    QTest::addColumn<int>("simBaud");
    QTest::addColumn<int>("portBaud");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("answered");
    QTest::newRow("19200 at 19200 answered") << 19200 << 19200 << QStringList{} << true;
    QTest::newRow("19200 at 9600 ignored") << 19200 << 9600 << QStringList{} << false;
    QTest::newRow("9600 at 9600 answered") << 9600 << 9600 << QStringList{} << true;
    QTest::newRow("9600 at 19200 ignored") << 9600 << 19200 << QStringList{} << false;
    QTest::newRow("9600 at 38400 ignored") << 9600 << 38400 << QStringList{} << false;
    QTest::newRow("19200 at 9600 --no-check-baud answered")
        << 19200 << 9600 << QStringList{"--no-check-baud"} << true;
}

void TestSimBus::lineSpeedCheck()
{
    QFETCH(int, simBaud);
    QFETCH(int, portBaud);
    QFETCH(QStringList, args);
    QFETCH(bool, answered);
    SimProcess sim(args + QStringList{"--baud", QString::number(simBaud), "--address", "17"});
    SimPort port(sim.devicePath());
    QVERIFY2(port.isOpen(), qPrintable(sim.errorOutput()));
    QVERIFY(port.setSpeed(portBaud));

    const QByteArray read = request("110401010001");
    const QByteArray got = port.ask(read, 7, answered ? 2000 : 300);
    QCOMPARE(got.left(3), answered ? hex("110402") : QByteArray());
    // Back at the module's own speed the same request is answered.
    QVERIFY(port.setSpeed(simBaud));
    QCOMPARE(port.ask(read, 7).left(3), hex("110402"));
}

QTEST_GUILESS_MAIN(TestSimBus)
#include "tst_simbus.moc"
