// SPDX-License-Identifier: GPL-3.0-or-later
// qt6400ctl behind the network: every command through Debian's ser2net in front of a
// simulator's pseudo-terminal (tool, TCP, device server, serial line, module) and against
// qt6400-sim --listen gives what it gives on the pseudo-terminal directly; Modbus TCP against
// pymodbus's server and qt6400-sim --modbus-tcp; the connection's faults as exit codes.
#include "ctlrun.h"
#include "netpeers.h"
#include "scriptedpeer.h"
#include "simprocess.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>

using testsupport::MisbehavingPeer;
using testsupport::PymodbusServer;
using testsupport::Ser2net;
using testsupport::SimProcess;

namespace {

using Run = testsupport::CtlRun;
using testsupport::ctl;
using testsupport::describe;

using Commands = QList<QStringList>;

// Two separate simulator processes must give the same text for the comparison to hold, so the
// readings are fixed and the drift is 0. Among the fixed sensors are a positive value, an absent
// one and a negative one, so these three forms cross the link as well.
const QStringList Pinned = {QStringLiteral("--pace"), QStringLiteral("--drift"), QStringLiteral("0"),
                            QStringLiteral("--reading"), QStringLiteral("1:1=25.00"), QStringLiteral("--reading"),
                            QStringLiteral("1:4=absent"), QStringLiteral("--reading"), QStringLiteral("2:2=-2.00")};

// Splits at single spaces and knows no quoting: an argument that holds spaces itself, such as the
// eight bytes after --rom, has to be given as a QStringList instead. Two spaces in a row would
// pass the tool an empty argument.
QStringList words(const char *text)
{
    return QString::fromLatin1(text).split(QLatin1Char(' '));
}

// What a run says with the times and the port's name taken out: the same over any link.
QString comparable(const Run &run, const QString &port)
{
    // Takes the date, the T and the digits, colons, dots and signs after it, so
    // 2026-12-31T10:15:02.123+08:00 goes as a whole, offset included, and the match stops at the
    // comma of a CSV row.
    static const QRegularExpression time(QStringLiteral(R"(\d{4}-\d\d-\d\dT[0-9:.+-]+)"));
    // The exit code comes first and on its own line: sameAsOnTheLine() finds it with startsWith(),
    // and comparing two such texts compares the codes along with the output and the errors.
    QString text = QStringLiteral("exit %1\n").arg(run.code) + QString::fromUtf8(run.out + run.err);
    return text.replace(time, QStringLiteral("TIME")).replace(port, QStringLiteral("PORT"));
}

// Runs the commands one after another on the same port, so a later one sees what an earlier one
// changed in the module: the serial number written, or the address set to 42. The result holds one
// text per command, in the same order.
QList<QString> runAll(const QString &port, const Commands &commands)
{
    QList<QString> said;
    // --port goes in front of the command's own words, which lets a command start with another
    // general option, as "--address 1 address set 42" does.
    for (const QStringList &command : commands)
        said.append(comparable(ctl(QStringList{QStringLiteral("--port"), port} + command), port));
    return said;
}

} // namespace

// Each test function starts its own peers and lets them go when it returns, so no row meets a
// module that an earlier row has changed. The checks are on what a user of the tool sees: the exit
// code, the output and the error text.
class TestCtlNet : public QObject {
    Q_OBJECT

private slots:
    // Ten cases, each over ser2net and over the simulator's own listener, make twenty rows.
    void sameAsOnTheLine_data()
    {
        QTest::addColumn<QString>("via");
        QTest::addColumn<QStringList>("simArgs");
        QTest::addColumn<Commands>("commands");
        QTest::addColumn<int>("code");
        // For the rows that never get a good reply: a short timeout and a single retry keep the
        // wait for the failure brief.
        const QStringList quick = words("--timeout 60 --retries 1");
        // The code is the one expected of the last command. Those before it are held only to
        // giving the same on both links.
        struct Row {
            const char *name;
            QStringList simArgs;
            Commands commands;
            int code;
        } rows[] = {
            {"pinned read", Pinned, {words("read --channels 1-3 --count 4 --format csv")}, 0},
            {"ten channels", Pinned, {words("read --channels 1-10 --count 16 --format csv")}, 0},
            {"serial numbers", Pinned, {words("serials read --channel 1 --count 3 --format csv")}, 0},
            {"write read back", Pinned,
             {QStringList{QStringLiteral("serials"), QStringLiteral("write"), QStringLiteral("--channel"), QStringLiteral("2"),
                          QStringLiteral("--position"), QStringLiteral("5"), QStringLiteral("--rom"),
                          QStringLiteral("02 1C B8 01 00 00 00 A2"), QStringLiteral("--format"), QStringLiteral("csv")},
              words("serials read --channel 2 --count 5 --format csv")}, 0},
            {"read-in and search", Pinned,
             {words("serials readin --channel 2 --position 9 --format csv"),
              words("serials search --channel 1 --channels 3 --format csv")}, 0},
            {"address change", Pinned,
             {words("address get"), words("--address 1 address set 42"), words("address get")}, 0},
            {"split with gaps", Pinned + words("--split 4 --gap 25"), {words("read --channels 1-2 --count 4 --format csv")}, 0},
            {"silent", Pinned + words("--silent"), {QStringList{QStringLiteral("read")} + quick}, 2},
            {"bad CRC", Pinned + words("--bad-crc"), {QStringList{QStringLiteral("read")} + quick}, 3},
            {"exception", Pinned, {words("read --channel 12")}, 3},
        };
        for (const char *via : {"ser2net", "listen"}) {
            for (const Row &row : rows)
                QTest::addRow("%s, %s", via, row.name) << QString::fromLatin1(via) << row.simArgs << row.commands << row.code;
        }
    }
    void sameAsOnTheLine()
    {
        QFETCH(QString, via);
        QFETCH(QStringList, simArgs);
        QFETCH(Commands, commands);
        QFETCH(int, code);
        // The reference run has a simulator to itself. Commands such as "address set 42" change
        // the module, so the run over the network needs another one that starts from the same
        // state.
        SimProcess direct(simArgs);
        QVERIFY(direct.isRunning());
        const QList<QString> onLine = runAll(direct.devicePath(), commands);

        // The simulator is declared before the server and so destroyed after it: ser2net goes
        // first, while the pseudo-terminal it was given still exists.
        std::unique_ptr<SimProcess> behind;
        std::unique_ptr<Ser2net> server;
        QString port;
        if (via == QLatin1String("ser2net")) {
            behind = std::make_unique<SimProcess>(simArgs);
            server = std::make_unique<Ser2net>(behind->devicePath());
            QVERIFY2(server->isRunning(), qPrintable(server->output()));
            port = server->address();
        } else {
            behind = std::make_unique<SimProcess>(simArgs + words("--listen 127.0.0.1:0"));
            // Port 0 leaves the choice to the system, so the address to connect to is known only
            // from the running simulator.
            port = behind->devicePath();
            QVERIFY2(port.startsWith(QLatin1String("tcp://127.0.0.1:")), qPrintable(port));
        }
        const QList<QString> overNet = runAll(port, commands);
        // Checking the code on the direct run is enough, since the comparison below carries it
        // over to the network. The newline ends the number: "exit 2" alone would also match a code
        // of 20.
        QVERIFY2(onLine.last().startsWith(QStringLiteral("exit %1\n").arg(code)), qPrintable(onLine.last()));
        QCOMPARE(overNet, onLine);
    }

    // pymodbus serves the registers; the tool shows exactly those (0xFFFF as no sensor).
    void modbusTcpAgainstPymodbus()
    {
        // The register number is the channel times 256 plus the sensor: 257 is channel 1, sensor
        // 1, and 260 is sensor 4. The values try the sign: 65336 is 65336 - 65536 = -200
        // hundredths, shown as -2.00, while 40000 stays positive and is shown as 400.00.
        PymodbusServer server({{257, 2500}, {258, 0xFFFF}, {259, 65336}, {260, 40000}});
        QVERIFY2(server.isRunning(), qPrintable(server.output()));
        const Run run = ctl({QStringLiteral("--port"), server.address(), QStringLiteral("read"), QStringLiteral("--channel"),
                             QStringLiteral("1"), QStringLiteral("--count"), QStringLiteral("4"), QStringLiteral("--format"),
                             QStringLiteral("csv")});
        QVERIFY2(run.code == 0, qPrintable(describe(run)));
        QString out = QString::fromUtf8(run.out);
        out.replace(QRegularExpression(QStringLiteral(R"(\d{4}-\d\d-\d\dT[0-9:.+-]+)")), QStringLiteral("T"));
        // The absent sensor keeps its row and its raw 65535; only the value is left empty, and the
        // run still ends with 0.
        QCOMPARE(out, QStringLiteral("time,address,channel,sensor,raw,value\n"
                                     "T,1,1,1,2500,25.00\nT,1,1,2,65535,\nT,1,1,3,65336,-2.00\nT,1,1,4,40000,400.00\n"));
    }

    // Replies with another transaction id are stray: not taken, and the read times out.
    void modbusTcpOtherTransaction()
    {
        PymodbusServer server({{257, 2500}, {258, 2600}}, 1, true);
        QVERIFY2(server.isRunning(), qPrintable(server.output()));
        // Without retries there is one request and so one stray reply, which is the count the
        // message below names.
        const Run run = ctl({QStringLiteral("--port"), server.address(), QStringLiteral("-v"), QStringLiteral("--retries"),
                             QStringLiteral("0"), QStringLiteral("read"), QStringLiteral("--channel"), QStringLiteral("1"),
                             QStringLiteral("--count"), QStringLiteral("2")});
        // The same code as for a module that stays silent: a reply to another transaction counts
        // as none.
        QVERIFY2(run.code == 2, qPrintable(describe(run)));
        QVERIFY2(run.err.contains("stray Modbus TCP reply"), run.err.constData());
        QVERIFY2(run.err.contains("no reply: 1 Modbus TCP reply with another transaction or unit id"), run.err.constData());
    }

    // The same module read over Modbus TCP and over the serial line must give the same text,
    // though the frames differ. The check of the address's scheme makes sure that two different
    // links are compared.
    void modbusTcpAgainstTheSimulator()
    {
        SimProcess direct(Pinned);
        SimProcess gateway(Pinned + words("--modbus-tcp 127.0.0.1:0"));
        QVERIFY2(gateway.devicePath().startsWith(QLatin1String("modbus-tcp://")), qPrintable(gateway.devicePath()));
        const Commands commands = {words("read --channels 1-3 --count 4 --format csv"), words("address get")};
        QCOMPARE(runAll(gateway.devicePath(), commands), runAll(direct.devicePath(), commands));
    }

    // Code 4 stands for a connection that could not be made or was lost, 2 for one that held but
    // brought no answer. The message is a part of the error text, not the whole of it.
    void connectionFaults_data()
    {
        QTest::addColumn<QString>("peer");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("refused") << "refused" << 4 << "connection refused";
        QTest::newRow("accepts, never answers") << "mute" << 2 << "no reply";
        // The simulator closes at once; the request may cross its close and meet a reset.
        QTest::newRow("second client of the simulator") << "busy" << 4 << "was lost: ";
        QTest::newRow("resets the connection") << "reset" << 4 << "was lost: reset by the peer";
        QTest::newRow("second client of ser2net") << "ser2net busy" << 4 << "was lost: refused by the peer";
        QTest::newRow("no such host") << "nohost" << 4 << "host name not found";
    }
    void connectionFaults()
    {
        QFETCH(QString, peer);
        QFETCH(int, code);
        QFETCH(QString, message);
        // All peers are declared out here, not in the branches, because they have to live until
        // the tool has run. The first client above all: were its socket to close early, the place
        // would be free and the tool would be let in.
        QTcpServer mute;
        std::unique_ptr<SimProcess> sim;
        std::unique_ptr<Ser2net> server;
        std::unique_ptr<MisbehavingPeer> rude;
        QTcpSocket first;
        QString port;
        if (peer == QLatin1String("refused")) {
            // Listening for a moment finds a port that was free, and closing it again leaves
            // nobody there to accept. The number is read before close(), after which serverPort()
            // gives 0.
            QVERIFY(mute.listen(QHostAddress::LocalHost, 0));
            port = QStringLiteral("tcp://127.0.0.1:%1").arg(mute.serverPort());
            mute.close();
        } else if (peer == QLatin1String("mute")) {
            // Connections wait in the listen queue; nobody ever reads them.
            QVERIFY(mute.listen(QHostAddress::LocalHost, 0));
            // The system completes the handshake without an accept, so the tool does connect and
            // then waits for a reply in vain.
            port = QStringLiteral("tcp://127.0.0.1:%1").arg(mute.serverPort());
        } else if (peer == QLatin1String("busy")) {
            sim = std::make_unique<SimProcess>(words("--listen 127.0.0.1:0"));
            port = sim->devicePath();
            first.connectToHost(QHostAddress::LocalHost, quint16(port.section(QLatin1Char(':'), -1).toInt()));
            QVERIFY(first.waitForConnected(3000));
            QTest::qWait(0);
        } else if (peer == QLatin1String("ser2net busy")) {
            // ser2net answers a second client "Port already in use" and closes.
            sim = std::make_unique<SimProcess>();
            server = std::make_unique<Ser2net>(sim->devicePath(), Ser2net::Tuning::Prompt);
            QVERIFY2(server->isRunning(), qPrintable(server->output()));
            port = server->address();
            first.connectToHost(QHostAddress::LocalHost, server->port());
            QVERIFY(first.waitForConnected(3000));
            // Being connected says only that the system has taken the connection. The pause gives
            // ser2net time to accept this client as its first, before the tool comes as the
            // second.
            QTest::qWait(100);
        } else if (peer == QLatin1String("reset")) {
            rude = std::make_unique<MisbehavingPeer>(MisbehavingPeer::Way::Reset);
            QVERIFY2(rude->isRunning(), qPrintable(rude->output()));
            port = rude->address();
        } else {
            // The top-level domain .invalid is reserved and never resolves, so the lookup fails on
            // any properly set up network.
            port = QStringLiteral("modbus-tcp://no-such-host.invalid");
        }
        // Started once the peer is ready, so the limit below covers the tool's run alone: with a
        // timeout of 50 ms and no retries, none of these faults may keep it waiting for long.
        QElapsedTimer clock;
        clock.start();
        const Run run = ctl({QStringLiteral("--port"), port, QStringLiteral("--timeout"), QStringLiteral("50"),
                             QStringLiteral("--retries"), QStringLiteral("0"), QStringLiteral("read")});
        QVERIFY2(run.code == code, qPrintable(describe(run)));
        QVERIFY2(run.err.contains(message.toUtf8()), run.err.constData());
        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
        // Whether the tool saw a close or a reset depends on timing, so the row's message stops
        // before the cause. Either way the loss has to be put down to the peer.
        if (peer == QLatin1String("busy"))
            QVERIFY2(run.err.contains("by the peer"), run.err.constData());
    }

    // A network link packs the line's bytes into bursts with gaps between them that the line
    // never had: a line that never falls quiet behind it is still named as one, not as a reply
    // from another address.
    void lineNeverQuiet_data()
    {
        QTest::addColumn<QString>("peer");
        QTest::newRow("a peer that floods the connection") << "flood";
        QTest::newRow("a chattering line behind ser2net with its defaults") << "chatter";
    }
    void lineNeverQuiet()
    {
        QFETCH(QString, peer);
        std::unique_ptr<MisbehavingPeer> flood;
        // The chattering peer is built on the pair and therefore declared after it, so that it is
        // destroyed first.
        std::unique_ptr<testsupport::PtyPair> line;
        std::unique_ptr<testsupport::ChatteringPeer> chatter;
        std::unique_ptr<Ser2net> server;
        QString port;
        if (peer == QLatin1String("flood")) {
            flood = std::make_unique<MisbehavingPeer>(MisbehavingPeer::Way::Flood);
            QVERIFY2(flood->isRunning(), qPrintable(flood->output()));
            port = flood->address();
        } else {
            // A byte a millisecond, as a second master or a module at another speed sends:
            // ser2net gathers them for up to 20 ms before it sends.
            line = std::make_unique<testsupport::PtyPair>();
            QVERIFY(line->isValid());
            chatter = std::make_unique<testsupport::ChatteringPeer>(*line, 1);
            // ser2net opens the slave end as its serial device, so the pair stands in for the
            // cable and the chatter for what is on it.
            server = std::make_unique<Ser2net>(line->slavePath());
            QVERIFY2(server->isRunning(), qPrintable(server->output()));
            port = server->address();
        }
        // The address is given, so the tool expects module 1 and could take noise for a reply from
        // another one. Timeout and retries keep their defaults.
        const Run run = ctl({QStringLiteral("--port"), port, QStringLiteral("--address"), QStringLiteral("1"),
                             QStringLiteral("read"), QStringLiteral("--channel"), QStringLiteral("1"),
                             QStringLiteral("--count"), QStringLiteral("2")});
        // How the noise falls into bursts differs from run to run, so it may end as no reply (2)
        // or as a bad one (3). The reason given must be the same in both cases.
        QVERIFY2(run.code == 2 || run.code == 3, qPrintable(describe(run)));
        QVERIFY2(run.err.contains("the line never went quiet"), run.err.constData());
        QVERIFY2(!run.err.contains("another address"), run.err.constData());
    }
};

// A QCoreApplication is enough for the sockets used here, so the test runs without a display.
QTEST_GUILESS_MAIN(TestCtlNet)
#include "tst_ctlnet.moc"
