// SPDX-License-Identifier: GPL-3.0-or-later
// qt6400ctl against inputs that must not take the wrong path: options a command cannot do
// without, the wildcard address, and settings files that cannot be read or used. One table of
// command lines and files with the exit code and message each must give, against the paced
// simulator, which says whether anything reached the line.
#include "ctlrun.h"
#include "programdir.h"
#include "simprocess.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <sys/stat.h>

using testsupport::CtlRun;
using testsupport::ProgramDir;
using testsupport::SimProcess;

namespace {

// In a row's file column: no file at all, a folder in its place (unreadable, also to root), or a
// FIFO (whose open for reading would wait for a writer for ever).
const QByteArray NoFile = "-";
// The markers are compared with the whole content, so no row can ask for a file holding exactly
// one of these texts. An empty QByteArray is not a marker: it gives an empty file.
const QByteArray Folder = "<folder>";
const QByteArray Fifo = "<fifo>";

// In a row's arguments: the simulator's device.
const QString Sim = QStringLiteral("<sim>");

// Eight bytes with spaces between them, which must reach the program as one argument. Rows
// therefore append it as a list element of its own; words() would break it into eight.
const QString Rom = QStringLiteral("28 FF 12 34 56 78 9A BC");

// Puts one settings file into the folder in the state the row asks for. True means the state was
// reached, so NoFile succeeds without doing anything and the caller can stop the row on false.
bool place(const ProgramDir &dir, const QString &name, const QByteArray &content)
{
    if (content == NoFile)
        return true;
    if (content == Folder)
        return dir.blockWith(name);
    if (content == Fifo)
        return ::mkfifo(QFile::encodeName(dir.file(name)).constData(), 0600) == 0;
    return dir.write(name, content);
}

// Splits at spaces and drops empty pieces. There is no quoting, so an argument that itself holds a
// space has to be added to the result separately.
QStringList words(const QString &line)
{
    return line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// The command of the README's Telegraf execd input, as Telegraf starts it.
QStringList readmeExecdCommand()
{
    QFile readme(QStringLiteral(QT6400K_SOURCE_DIR "/README.md"));
    // An empty list, here or when the pattern below finds nothing, fails the caller's size check,
    // so a README that cannot be used is not passed over in silence.
    if (!readme.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(readme.readAll());
    // Captures the bracketed list of the first "command = " line after the section header, with
    // only white space between the two. The capture ends at the first closing bracket, so no
    // argument in the README may contain one.
    const QRegularExpression command(QStringLiteral("\\[\\[inputs\\.execd\\]\\]\\s*\\n\\s*command = (\\[[^\\]]*\\])"));
    // A TOML array of double-quoted strings is also valid JSON, so the JSON parser can take it.
    // Single quotes or a trailing comma, which TOML allows, would not parse and would give an
    // empty list.
    const QJsonArray array = QJsonDocument::fromJson(command.match(text).captured(1).toUtf8()).array();
    QStringList words;
    for (const auto &word : array)
        words.append(word.toString());
    return words;
}

} // namespace

// Qt Test runs each private slot as a test and pairs it by name with its _data slot, calling the
// test once per row. Renaming one of a pair without the other leaves the test without its rows.
class TestCtlInputs : public QObject {
    Q_OBJECT
private slots:
    void refusedOrWarned_data();
    void refusedOrWarned();
    void portsShowsAccess();
    void runsWithoutSettingsFolder_data();
    void runsWithoutSettingsFolder();
};

void TestCtlInputs::refusedOrWarned_data()
{
    // Each row must stream its values in the order and with the types of these columns. A bare
    // literal would be stored as a QString, which is why file contents are wrapped in QByteArray.
    QTest::addColumn<QByteArray>("commSet");
    QTest::addColumn<QByteArray>("modSet");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message"); // on standard error; empty: no warning at all
    QTest::addColumn<bool>("sent");       // whether a request reached the module

    // The good settings, used wherever a row is about something else: port 1 at 19200 baud here,
    // then 10 channels, address 1, 16 sensors and 1 module.
    const QByteArray comm = "1,19200\r\n";
    const QByteArray mod = "10,1,16,1\r\n";
    // The device path is not known while the table is built, so Sim stands in its place until
    // refusedOrWarned() has a running simulator.
    const QStringList onSim = {QStringLiteral("--port"), Sim};
    const QStringList writeRom = QStringList{QStringLiteral("serials"), QStringLiteral("write"), QStringLiteral("--rom"), Rom};
    const QString needsBoth = QStringLiteral("serials write needs --channel and --position");

    QTest::newRow("serials write --rom without --channel")
        << comm << mod << writeRom + words(QStringLiteral("--position 1")) << 64 << needsBoth << false;
    QTest::newRow("serials write --rom without --position")
        << comm << mod << writeRom + words(QStringLiteral("--channel 1")) << 64 << needsBoth << false;
    QTest::newRow("serials write --file without --channel")
        << comm << mod << words(QStringLiteral("serials write --file import.txt")) << 64
        << QStringLiteral("serials write needs --channel") << false;
    QTest::newRow("serials readin without --position")
        << comm << mod << words(QStringLiteral("serials readin --channel 1")) << 64
        << QStringLiteral("serials readin needs --channel and --position") << false;
    QTest::newRow("serials readin without --channel")
        << comm << mod << words(QStringLiteral("serials readin --position 1")) << 64
        << QStringLiteral("serials readin needs --channel and --position") << false;

    const QString noWildcard = QStringLiteral("--address must be a whole number from 1 to 249, not \"250\"");
    QTest::newRow("--address 250 for a read")
        << comm << mod << words(QStringLiteral("read --address 250")) << 64 << noWildcard << false;
    QTest::newRow("--address 250 for a serial write")
        << comm << mod << writeRom + words(QStringLiteral("--channel 1 --position 1 --address 250")) << 64
        << noWildcard << false;
    QTest::newRow("ModSet.set at the wildcard, a read")
        << comm << QByteArray("10,250,16,1\r\n") << words(QStringLiteral("read")) << 64
        << QStringLiteral("gives the wildcard address 250, which every module takes: give --address N (1 to 249)")
        << false;
    // The same file as in the row before, but the address on the command line replaces the one in
    // the file, so the command must work without a warning.
    QTest::newRow("ModSet.set at the wildcard, --address given")
        << comm << QByteArray("10,250,16,1\r\n") << words(QStringLiteral("read --address 1 --count 2")) << 0
        << QString() << true;
    QTest::newRow("ModSet.set at the wildcard, address get")
        << comm << QByteArray("10,250,16,1\r\n") << words(QStringLiteral("address get")) << 0 << QString() << true;

    QTest::newRow("comm.set baud 12345")
        << QByteArray("1,12345\r\n") << mod << words(QStringLiteral("read")) << 64
        << QStringLiteral("comm.set: the baud must be 9600 or 19200, not 12345") << false;
    QTest::newRow("comm.set baud 300")
        << QByteArray("1,300\r\n") << mod << words(QStringLiteral("read")) << 64
        << QStringLiteral("comm.set: the baud must be 9600 or 19200, not 300") << false;
    // Only the baud is replaced here. The port still has to come from the first field of the same
    // file, so a bad baud must not make the whole file useless.
    QTest::newRow("comm.set baud 12345, --baud given")
        << QByteArray("1,12345\r\n") << mod << words(QStringLiteral("read --baud 19200 --count 2")) << 0
        << QString() << true;
    QTest::newRow("comm.set port 26")
        << QByteArray("26,19200\r\n") << mod << words(QStringLiteral("read")) << 64
        << QStringLiteral("comm.set: port numbers run from 1 to 25, not 26") << false;
    QTest::newRow("comm.set not port,baud")
        << QByteArray("COM1 at 19200\r\n") << mod << words(QStringLiteral("read")) << 64
        << QStringLiteral("comm.set is not \"port,baud\" (such as 1,19200)") << false;
    // An empty file is not the same as a missing one: this row expects the complaint about the
    // format, the "no comm.set" row the one about a missing port.
    QTest::newRow("comm.set empty")
        << QByteArray() << mod << words(QStringLiteral("read")) << 64
        << QStringLiteral("comm.set is not \"port,baud\"") << false;
    QTest::newRow("comm.set cannot be read")
        << Folder << mod << words(QStringLiteral("read")) << 1 << QStringLiteral("cannot read ") << false;
    // With port and baud both on the command line nothing is needed from comm.set, so even an
    // unreadable one must cause neither an error nor a warning.
    QTest::newRow("comm.set cannot be read, --port and --baud given")
        << Folder << mod << onSim + words(QStringLiteral("read --baud 19200 --count 2")) << 0 << QString() << true;
    QTest::newRow("comm.set a FIFO")
        << Fifo << mod << words(QStringLiteral("read")) << 1
        << QStringLiteral("comm.set: a FIFO, not a regular file; it is not read") << false;
    QTest::newRow("no comm.set")
        << NoFile << mod << words(QStringLiteral("read")) << 64
        << QStringLiteral("no port: give --port DEVICE or --port COMn (no comm.set in") << false;

    // Unlike comm.set, an unreadable ModSet.set does not stop the command: the exit code is 0, the
    // request goes out, and the warning names the defaults used instead.
    QTest::newRow("ModSet.set cannot be read")
        << comm << Folder << words(QStringLiteral("read")) << 0
        << QStringLiteral("ModSet.set (a folder, not a regular file); using address 1 and 16 sensors per channel") << true;
    QTest::newRow("ModSet.set a FIFO")
        << comm << Fifo << words(QStringLiteral("read")) << 0
        << QStringLiteral("ModSet.set (a FIFO, not a regular file; it is not read); using address 1") << true;
    QTest::newRow("ModSet.set not four numbers")
        << comm << QByteArray("ten channels\r\n") << words(QStringLiteral("read")) << 0
        << QStringLiteral("ModSet.set is not \"channels,address,sensors,modules\"; using address 1 and 16 "
                          "sensors per channel") << true;
    // The line break in the expected text matters: it shows that the warning ends after the
    // address and does not mention sensors, since --count already settles how many are read.
    QTest::newRow("ModSet.set not four numbers, --count given")
        << comm << QByteArray("ten channels\r\n") << words(QStringLiteral("read --count 2")) << 0
        << QStringLiteral("; using address 1\n") << true;
    QTest::newRow("ModSet.set not four numbers, nothing taken from it")
        << comm << QByteArray("ten channels\r\n") << words(QStringLiteral("read --address 1 --count 2")) << 0
        << QString() << true;

    // Ten channels from 250 on end at 250 + 10 - 1 = 259.
    QTest::newRow("serials search past channel 255")
        << comm << mod << words(QStringLiteral("serials search --channel 250 --channels 10")) << 64
        << QStringLiteral("--channel 250 --channels 10 would reach channel 259; the last is 255") << false;
    // Eight groups, so the number of bytes is right and only the sign can be the reason for the
    // refusal.
    QTest::newRow("--rom with a sign")
        << comm << mod
        << words(QStringLiteral("serials write --channel 1 --position 1 --rom")) + QStringList{QStringLiteral("+1 FF 12 34 56 78 9A BC")}
        << 64 << QStringLiteral("--rom must be seven or eight hexadecimal bytes") << false;
    QTest::newRow("--rom with 0x")
        << comm << mod
        << words(QStringLiteral("serials write --channel 1 --position 1 --rom 0x1122334455667788"))
        << 64 << QStringLiteral("--rom must be seven or eight hexadecimal bytes") << false;
    QTest::newRow("ports with a --settings folder that does not exist")
        << comm << mod << words(QStringLiteral("ports --settings /nonexistent/qt6400k")) << 64
        << QStringLiteral("--settings: no folder /nonexistent/qt6400k") << false;
}

// The settings folder maps port 1 to the simulator; refusals come before anything is sent.
void TestCtlInputs::refusedOrWarned()
{
    QFETCH(QByteArray, commSet);
    QFETCH(QByteArray, modSet);
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, message);
    QFETCH(bool, sent);
    SimProcess sim({QStringLiteral("--pace"), QStringLiteral("--verbose")});
    QVERIFY(sim.isRunning());
    ProgramDir dir;
    QVERIFY(dir.write(QStringLiteral("ports.set"), "1," + sim.devicePath().toLocal8Bit() + "\r\n"));
    QVERIFY(place(dir, QStringLiteral("comm.set"), commSet));
    QVERIFY(place(dir, QStringLiteral("ModSet.set"), modSet));
    args.replaceInStrings(Sim, sim.devicePath());
    // A row that brings its own --settings keeps it; otherwise the command gets the folder
    // prepared above.
    if (!args.contains(QStringLiteral("--settings")))
        args << QStringLiteral("--settings") << dir.path();

    const CtlRun run = testsupport::ctl(args);
    QVERIFY2(run.code == code, qPrintable(testsupport::describe(run)));
    const QString err = QString::fromLocal8Bit(run.err);
    // An empty message rules out only the word "warning"; other text on standard error is allowed.
    if (message.isEmpty())
        QVERIFY2(!err.contains(QStringLiteral("warning")), qPrintable(err));
    else
        QVERIFY2(err.contains(message), qPrintable(err));
    if (code == 64)
        QVERIFY(err.contains(QStringLiteral("usage: qt6400ctl")));
    // The simulator is stopped before its output is examined, so that a request logged late is not
    // missed.
    QVERIFY(sim.stop() == 0);
    // With --verbose the simulator's log shows a request by '<'. The comparison works both ways: a
    // refused command must leave none, and a row marked as sent must leave one.
    QCOMPARE(sim.errorOutput().contains(QLatin1Char('<')), sent);
}

// Each device with whether this user may open it, in the window's words.
void TestCtlInputs::portsShowsAccess()
{
    SimProcess sim({QStringLiteral("--pace")});
    ProgramDir dir;
    QVERIFY(dir.write(QStringLiteral("ports.set"), "2," + sim.devicePath().toLocal8Bit() + "\r\n"));
    const CtlRun run = testsupport::ctl(words(QStringLiteral("ports --format csv --settings")) + QStringList{dir.path()});
    QVERIFY2(run.code == 0, qPrintable(testsupport::describe(run)));
    const QList<QByteArray> lines = run.out.split('\n');
    QCOMPARE(lines.first(), QByteArray("device,com,by_id,description,manufacturer,vid_pid,serial_number,access,latency_ms"));
    // The listing is expected to name the real device, so a symbolic link in the simulator's path
    // is resolved first.
    const QByteArray device = QFileInfo(sim.devicePath()).canonicalFilePath().toLocal8Bit();
    bool listed = false;
    for (const QByteArray &line : lines) {
        // The comma after the device keeps a path such as /dev/pts/1 from matching /dev/pts/12.
        // COM2 comes from the 2 written to ports.set.
        if (line.startsWith(device + ",COM2,")) {
            listed = true;
            // A pseudo-terminal has no latency timer.
            QVERIFY2(line.endsWith(",usable,"), line.constData());
        }
    }
    // Without this the test would pass when no line matched, since the access check sits inside
    // the loop.
    QVERIFY2(listed, run.out.constData());
}

// The installed program run by a user who never ran the window and may have no home at all
// (Telegraf's own account): no settings folder, so the command line and the built-in defaults
// say everything. The README's execd command, on the simulator instead of /dev/ttyUSB0.
void TestCtlInputs::runsWithoutSettingsFolder_data()
{
    QTest::addColumn<QString>("home"); // "-": no HOME at all; "<empty>": an empty folder
    QTest::newRow("no HOME") << QStringLiteral("-");
    QTest::newRow("HOME a folder that does not exist") << QStringLiteral("/nonexistent/telegraf");
    QTest::newRow("HOME an empty folder") << QStringLiteral("<empty>");
}

void TestCtlInputs::runsWithoutSettingsFolder()
{
    QFETCH(QString, home);
    QStringList command = readmeExecdCommand();
    // The size is tested first, so first() is not called on an empty list.
    QVERIFY2(command.size() > 3 && command.first() == QLatin1String("qt6400ctl"), qPrintable(command.join(' ')));
    QVERIFY(command.contains(QStringLiteral("--watch")));
    SimProcess sim;
    QVERIFY(sim.isRunning());
    command.replaceInStrings(QStringLiteral("/dev/ttyUSB0"), sim.devicePath());

    QTemporaryDir emptyHome;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The XDG variables take precedence over the folders derived from HOME, so leaving them set
    // could lead the program back to the settings of whoever runs the test.
    for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "XDG_CONFIG_DIRS"})
        env.remove(QString::fromLatin1(name));
    if (home == QLatin1String("<empty>"))
        env.insert(QStringLiteral("HOME"), emptyHome.path());
    else if (home != QLatin1String("-"))
        env.insert(QStringLiteral("HOME"), home);
    QProcess ctl;
    ctl.setProcessEnvironment(env);
    ctl.setWorkingDirectory(QStringLiteral("/"));
    // The program comes from the environment variable, so the README's own program name, the first
    // element, is dropped.
    ctl.start(qEnvironmentVariable("QT6400_CTL_PERUSER"), command.mid(1));
    QVERIFY(ctl.waitForStarted());
    // The first round's lines, then Telegraf would keep it running: it is stopped as a service stops it.
    QByteArray out;
    // The condition is evaluated again and again, and each time adds what has arrived, since
    // output comes in pieces. The second half ends the wait early if the program exits by itself.
    QTRY_VERIFY_WITH_TIMEOUT((out += ctl.readAllStandardOutput()).contains(",channel=10,") || ctl.state() != QProcess::Running, 20000);
    // Noted before terminate(), after which a program that kept running could not be told from one
    // that gave up.
    const bool ran = ctl.state() == QProcess::Running;
    if (ran) {
        ctl.terminate();
        QVERIFY(ctl.waitForFinished(10000));
    }
    const QByteArray err = ctl.readAllStandardError();
    // Checked only now so that a failure can show the exit code and the error text.
    QVERIFY2(ran, qPrintable(QStringLiteral("exit %1: %2").arg(ctl.exitCode()).arg(QString::fromLocal8Bit(err))));
    QVERIFY2(err.isEmpty(), err.constData());
    QVERIFY2(out.startsWith("qt6400,address=1,channel=1,sensor=1 raw="), out.constData());
    // The program must not create anything in the home folder, hidden entries included. Only the
    // "<empty>" row points HOME here.
    QCOMPARE(QDir(emptyHome.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

// The test needs an event loop for its processes and timeouts but no display, so a main without
// GUI is enough.
QTEST_GUILESS_MAIN(TestCtlInputs)
#include "tst_ctlinputs.moc"
