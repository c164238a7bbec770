// SPDX-License-Identifier: GPL-3.0-or-later
// qt6400ctl as a whole program against the paced module simulator: each command's output
// (parsed back from table, CSV and JSON) and exit code, and each error exit.
#include "acquisition/readings.h"
#include "ctlrun.h"
#include "programdir.h"
#include "ptypair.h"
#include "scriptedpeer.h"
#include "serials/serialfile.h"
#include "simprocess.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

using testsupport::ProgramDir;
using testsupport::ChatteringPeer;
using testsupport::PtyPair;
using testsupport::SimProcess;

namespace {

using Run = testsupport::CtlRun;
using testsupport::ctl;
using testsupport::ctlProgram;
using testsupport::describe;

// A reading as it comes back from any of the three formats; value "" for an absent sensor.
struct Reading {
    // Kept as text, because the tests check its form against IsoTime and not a particular moment.
    QString time;
    int address = 0;
    int channel = 0;
    int sensor = 0;
    // The register as an unsigned number from 0 to 65535, where 65535 marks an absent sensor.
    int raw = 0;
    QString value;
    // Derived from each format's own sign for a missing value: an empty field in CSV, null in
    // JSON, the word absent in the table.
    bool absent = false;
};

// Gives an empty list when the header differs or a single row has the wrong number of fields. The
// callers compare the number of readings, so one damaged row makes the test fail instead of being
// skipped.
QList<Reading> parseCsv(const QByteArray &out)
{
    QList<Reading> readings;
    // Trimming removes the last line end, which would otherwise add an empty line to the list and
    // make the field count fail.
    const QList<QByteArray> lines = out.trimmed().split('\n');
    if (lines.isEmpty() || lines.first() != "time,address,channel,sensor,raw,value")
        return readings;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> f = lines[i].split(',');
        if (f.size() != 6)
            return {};
        readings.append({QString::fromLatin1(f[0]), f[1].toInt(), f[2].toInt(), f[3].toInt(), f[4].toInt(),
                         QString::fromLatin1(f[5]), f[5].isEmpty()});
    }
    return readings;
}

// Expects one array around the objects, as a single round prints it. Text that is not valid JSON
// gives an empty document, then an empty array and so no readings.
QList<Reading> parseJson(const QByteArray &out)
{
    QList<Reading> readings;
    const QJsonDocument doc = QJsonDocument::fromJson(out);
    for (const QJsonValue &v : doc.array()) {
        const QJsonObject o = v.toObject();
        // Exactly six keys are required, so an added or dropped key empties the result.
        if (o.keys().size() != 6)
            return {};
        const bool absent = o.value(QStringLiteral("value")).isNull();
        // JSON carries the value as a number, so it is written with two decimals to match the
        // other formats: 25 becomes 25.00.
        readings.append({o.value(QStringLiteral("time")).toString(), o.value(QStringLiteral("address")).toInt(),
                         o.value(QStringLiteral("channel")).toInt(), o.value(QStringLiteral("sensor")).toInt(),
                         o.value(QStringLiteral("raw")).toInt(),
                         absent ? QString() : QString::number(o.value(QStringLiteral("value")).toDouble(), 'f', 2),
                         absent});
    }
    return readings;
}

// Runs of blanks are folded into one before splitting, so the column widths may change without
// breaking the tests. It follows that no field may contain a blank.
QList<Reading> parseTable(const QByteArray &out)
{
    QList<Reading> readings;
    const QList<QByteArray> lines = out.trimmed().split('\n');
    if (lines.isEmpty() || lines.first().simplified() != "time address channel sensor raw value")
        return readings;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> f = lines[i].simplified().split(' ');
        if (f.size() != 6)
            return {};
        // The word is turned into an empty value, which makes a table row equal to the CSV and
        // JSON form of the same reading.
        const bool absent = f[5] == "absent";
        readings.append({QString::fromLatin1(f[0]), f[1].toInt(), f[2].toInt(), f[3].toInt(), f[4].toInt(),
                         absent ? QString() : QString::fromLatin1(f[5]), absent});
    }
    return readings;
}

// Anchored at both ends: date, time with three digits of milliseconds and a numeric offset, as in
// 2001-02-03T04:05:06.789+01:00. A trailing Z or a missing offset does not match.
const QRegularExpression IsoTime(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d$)"));

// Channels 1 to 3 with pinned readings and no drift, paced at 19200 baud.
QStringList pinnedModule()
{
    return {QStringLiteral("--pace"), QStringLiteral("--drift"), QStringLiteral("0"),
            QStringLiteral("--reading"), QStringLiteral("1:1=25.00"), QStringLiteral("--reading"),
            QStringLiteral("1:4=absent"), QStringLiteral("--reading"), QStringLiteral("2:2=-2.00"),
            QStringLiteral("--reading"), QStringLiteral("3:3=400.00")};
}

// Puts the port option in front of the command, so a test's own arguments keep their order after
// it.
QStringList onPort(const SimProcess &sim, QStringList args)
{
    return QStringList{QStringLiteral("--port"), sim.devicePath()} + args;
}

} // namespace

// Most tests here start a simulated module, run the tool against its device path and check the
// exit code, standard output and standard error. The expected codes are 0 for success, 2 when
// nothing answers, 3 when the answers are unusable, 4 when the port cannot be opened and 64 for
// wrong usage. Commands that change the module are followed by a further run, so the change is
// seen in the module itself and not just in the first output.
class TestCtl : public QObject {
    Q_OBJECT

private slots:
    void read_data()
    {
        QTest::addColumn<QString>("format");
        QTest::newRow("table") << QStringLiteral("table");
        QTest::newRow("csv") << QStringLiteral("csv");
        QTest::newRow("json") << QStringLiteral("json");
    }
    void read()
    {
        QFETCH(QString, format);
        SimProcess sim(pinnedModule());
        QVERIFY(sim.isRunning());
        const Run run = ctl(onPort(sim, {QStringLiteral("read"), QStringLiteral("--channels"), QStringLiteral("1-3"),
                                         QStringLiteral("--count"), QStringLiteral("4"), QStringLiteral("--format"),
                                         format}));
        QVERIFY2(run.code == 0, qPrintable(describe(run)));
        // A clean read must leave standard error empty, so that nothing but readings reaches a
        // user or a script.
        QVERIFY2(run.err.isEmpty(), run.err.constData());
        const QList<Reading> readings = format == QLatin1String("csv") ? parseCsv(run.out)
            : format == QLatin1String("json")                        ? parseJson(run.out)
                                                                     : parseTable(run.out);
        // Three channels with four sensors each give 12 readings.
        QCOMPARE(readings.size(), 12);
        for (int i = 0; i < readings.size(); ++i) {
            const Reading &r = readings[i];
            QVERIFY2(IsoTime.match(r.time).hasMatch(), qPrintable(r.time));
            QCOMPARE(r.address, 1);
            // Readings come channel by channel with the sensors counting up inside: index 5 gives
            // 5 / 4 + 1 = 2 for the channel and 5 % 4 + 1 = 2 for the sensor.
            QCOMPARE(r.channel, i / 4 + 1);
            QCOMPARE(r.sensor, i % 4 + 1);
            // The window's decoder gives every value but the absent one's.
            QCOMPARE(r.absent, r.raw == 0xFFFF);
            if (!r.absent)
                QCOMPARE(r.value, acquisition::temperatureText(acquisition::hundredths(quint16(r.raw))));
        }
        // The pinned sensors sit at index (channel - 1) * 4 + sensor - 1: 1:1 at 0, 1:4 at 3, 2:2
        // at 5 and 3:3 at 10. A raw value counts hundredths, so 25.00 is 2500.
        QCOMPARE(readings[0].raw, 2500);
        QCOMPARE(readings[0].value, QStringLiteral("25.00"));
        QVERIFY(readings[3].absent);
        QCOMPARE(readings[5].value, QStringLiteral("-2.00"));
        // Negative values are sent in two's complement: -2.00 is -200 hundredths, and 65536 - 200
        // is 65336.
        QCOMPARE(readings[5].raw, 65336);
        QCOMPARE(readings[10].value, QStringLiteral("400.00"));
    }

    // --watch 0 reads round after round until interrupted; JSON then has one object per line,
    // CSV its header once. SIGINT ends it with the last round's code.
    void watch_data()
    {
        QTest::addColumn<QString>("format");
        QTest::newRow("json lines") << QStringLiteral("json");
        QTest::newRow("csv") << QStringLiteral("csv");
    }
    void watch()
    {
        QFETCH(QString, format);
        SimProcess sim(pinnedModule());
        QTemporaryDir empty;
        QProcess process;
        // Started directly and not through ctl(), because the test has to read the output while
        // the tool is running and then send it a signal. The settings folder is an empty one, so
        // the values come from the command line and the defaults.
        process.start(ctlProgram(), onPort(sim, {QStringLiteral("read"), QStringLiteral("--channel"), QStringLiteral("1"),
                                                 QStringLiteral("--count"), QStringLiteral("2"), QStringLiteral("--watch"),
                                                 QStringLiteral("0"), QStringLiteral("--format"), format,
                                                 QStringLiteral("--settings"), empty.path()}));
        QVERIFY(process.waitForStarted());
        QByteArray out;
        // CSV needs one line more than JSON for its header: 1 + 3 * 2 is 7.
        const int wanted = format == QLatin1String("csv") ? 7 : 6; // three rounds of two
        // The loop ends once enough lines have come, or when 5 seconds pass without new output. In
        // the second case the line count below fails, so a stuck tool cannot hang the test.
        while (out.count('\n') < wanted && process.waitForReadyRead(5000))
            out += process.readAllStandardOutput();
        ::kill(pid_t(process.processId()), SIGINT);
        QVERIFY(process.waitForFinished(5000));
        // Output written between the last read and the exit is still waiting in the process
        // object. Without it the text could end in the middle of a line.
        out += process.readAllStandardOutput();
        // The tool must handle the signal and exit by itself. A process killed by SIGINT would be
        // reported as CrashExit.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        const QList<QByteArray> lines = out.trimmed().split('\n');
        // More rounds may finish before the signal arrives, so the number of lines has a lower
        // bound and no upper one.
        QVERIFY(lines.size() >= wanted);
        if (format == QLatin1String("csv")) {
            QCOMPARE(out.count("time,address"), 1);
            // parseCsv gives nothing when one row is damaged, so equal counts also show that the
            // interrupt did not cut a line.
            QCOMPARE(parseCsv(out).size(), lines.size() - 1);
        } else {
            // In watch mode the whole text is not one JSON document, so each line is parsed as an
            // object of its own.
            for (const QByteArray &line : lines) {
                const QJsonObject o = QJsonDocument::fromJson(line).object();
                QCOMPARE(o.value(QStringLiteral("channel")).toInt(), 1);
                QVERIFY(o.contains(QStringLiteral("value")));
            }
        }
    }

    // The module answers channel 1 once 450 ms late: after the attempt's timeout and the
    // late-reply guard, so the late reply lands in the retry's exchange and the retry's own
    // reply follows it. Every value still belongs to its channel, once and round after round;
    // with one retry only the tool says the replies were out of step.
    void lateReplyNeverTakenForTheNext()
    {
        // The three pinned values are 11 times their channel number, which lets a reading reveal
        // the channel it was really taken from.
        const QStringList late = {QStringLiteral("--pace"), QStringLiteral("--drift"), QStringLiteral("0"),
                                  QStringLiteral("--reading"), QStringLiteral("1:1=11.00"), QStringLiteral("--reading"),
                                  QStringLiteral("2:1=22.00"), QStringLiteral("--reading"), QStringLiteral("3:1=33.00"),
                                  QStringLiteral("--delay"), QStringLiteral("450"), QStringLiteral("--fault-times"),
                                  QStringLiteral("1"), QStringLiteral("--fault-kind"), QStringLiteral("read")};
        const QStringList read = {QStringLiteral("read"), QStringLiteral("--channels"), QStringLiteral("1-3"),
                                  QStringLiteral("--count"), QStringLiteral("1"), QStringLiteral("--format"),
                                  QStringLiteral("csv")};
        // For channel 2 the expected text is 22.00; a reply of channel 1 taken for channel 2 would
        // show 11.00 and fail.
        const auto own = [](const Reading &r) {
            return r.value == QStringLiteral("%1.00").arg(11 * r.channel);
        };
        {
            // The delay strikes once in a simulator's life, so each of the three parts starts a
            // new one.
            SimProcess sim(late);
            const Run run = ctl(onPort(sim, read));
            // The default number of retries is enough to get past the late reply and finish with
            // code 0.
            QVERIFY2(run.code == 0, qPrintable(describe(run)));
            const QList<Reading> readings = parseCsv(run.out);
            QCOMPARE(readings.size(), 3);
            for (int i = 0; i < 3; ++i) {
                QCOMPARE(readings[i].channel, i + 1);
                QVERIFY2(own(readings[i]), qPrintable(describe(run)));
            }
        }
        {
            SimProcess sim(late);
            // One retry makes two attempts, and both are spoilt by the shifted replies. The tool
            // then has to give up with code 3 and not print a value it cannot place.
            const Run run = ctl(onPort(sim, QStringList{QStringLiteral("--retries"), QStringLiteral("1")} + read));
            QCOMPARE(run.code, 3);
            QVERIFY2(run.err.contains("channel 1: replies out of step (2 attempts"), qPrintable(describe(run)));
            // Rows may or may not be printed in the failed run; those that are must still belong
            // to their channel.
            for (const Reading &r : parseCsv(run.out))
                QVERIFY2(own(r), qPrintable(describe(run)));
        }
        SimProcess sim(late);
        QTemporaryDir empty;
        QProcess process;
        process.start(ctlProgram(), onPort(sim, read + QStringList{QStringLiteral("--watch"), QStringLiteral("0"),
                                                                    QStringLiteral("--settings"), empty.path()}));
        QVERIFY(process.waitForStarted());
        QByteArray out;
        // Waits for the header and six rounds of three readings, 19 lines in all, so the rounds
        // after the late reply are covered as well.
        while (out.count('\n') < 1 + 3 * 6 && process.waitForReadyRead(5000))
            out += process.readAllStandardOutput();
        ::kill(pid_t(process.processId()), SIGINT);
        QVERIFY(process.waitForFinished(5000));
        out += process.readAllStandardOutput();
        const QList<Reading> readings = parseCsv(out);
        QVERIFY2(readings.size() >= 3 * 6, out.constData());
        for (const Reading &r : readings)
            QVERIFY2(own(r), out.constData());
    }

    // A line that carries a byte every 50 ms and never falls quiet: the first channel fails
    // naming the fault, the round ends there within the bound the manual page gives, and -v
    // shows the stray bytes of each wait on one line.
    void lineNeverQuiet()
    {
        // No simulator here: the test holds the other end of the pty, and a peer writes stray
        // bytes into it.
        PtyPair pty;
        QVERIFY(pty.isValid());
        ChatteringPeer noise(pty, 50);
        QElapsedTimer clock;
        clock.start();
        // Ten channels are asked for so that the test can tell an early end from a full round; an
        // error for channel 2 would mean the tool had gone on.
        const Run run = ctl({QStringLiteral("--port"), pty.slavePath(), QStringLiteral("read"), QStringLiteral("--channels"),
                             QStringLiteral("1-10"), QStringLiteral("-v")});
        const qint64 elapsed = clock.elapsed();
        noise.stop();
        QCOMPARE(run.code, 3);
        QVERIFY2(run.err.contains("channel 1: the line never went quiet: "), qPrintable(describe(run)));
        QVERIFY(run.err.contains(" stray bytes; another master, a wrong baud rate or noise"));
        QVERIFY2(!run.err.contains("channel 2"), qPrintable(describe(run)));
        // 1 s of waiting beyond the guard, the guard and two timeouts of 200 ms, with room.
        QVERIFY2(elapsed < 3000, qPrintable(QString::number(elapsed)));
        // The number of waits depends on timing, so a range is accepted. More than three lines
        // would mean the stray bytes are reported piece by piece.
        const int strayLines = int(run.err.count("stray bytes, thrown away"));
        QVERIFY2(strayLines >= 1 && strayLines <= 3, qPrintable(describe(run)));
        // A read request is 8 bytes long: address, function, two bytes of start, two of count and
        // two of CRC. Sixteen bytes are therefore two requests.
        QCOMPARE(noise.received().size(), 2 * 8); // two attempts, no third
    }

    // Port, baud, address and sensor count from comm.set, ports.set and ModSet.set; -v shows
    // every frame on standard error.
    void settingsFiles()
    {
        // The module answers at address 7, so the read below succeeds just when the tool takes the
        // address from ModSet.set.
        SimProcess sim({QStringLiteral("--pace"), QStringLiteral("--address"), QStringLiteral("7")});
        ProgramDir dir;
        // The last argument becomes ModSet.set with ten channels, address 7, three sensors and one
        // module. Port number 2 is what makes the name COM2 usable further down.
        dir.writeDefaults(2, sim.devicePath(), 19200, "10,7,3,1\r\n");
        const Run run = ctl({QStringLiteral("read"), QStringLiteral("--format"), QStringLiteral("csv"), QStringLiteral("-v"),
                             QStringLiteral("--settings"), dir.path()});
        QVERIFY2(run.code == 0, qPrintable(describe(run)));
        const QList<Reading> readings = parseCsv(run.out);
        // No count is given on the command line, so three readings show that the sensor count of
        // the file was used.
        QCOMPARE(readings.size(), 3);
        QCOMPARE(readings[2].address, 7);
        // Address 07, function 04, start 01 01 and a count of 3 registers. The reply then
        // announces 06 bytes, two for each register.
        QVERIFY2(run.err.contains("> 07 04 01 01 00 03"), run.err.constData());
        QVERIFY(run.err.contains("< 07 04 06"));

        // The port is given by its COM name this time and has to be resolved through ports.set to
        // the same device.
        const Run byNumber = ctl({QStringLiteral("--port"), QStringLiteral("COM2"), QStringLiteral("address"),
                                  QStringLiteral("get"), QStringLiteral("--settings"), dir.path()});
        QVERIFY2(byNumber.code == 0, qPrintable(describe(byNumber)));
        QCOMPARE(byNumber.out, QByteArray("7\n"));

        const Run listed = ctl({QStringLiteral("ports"), QStringLiteral("--format"), QStringLiteral("csv"),
                                QStringLiteral("--settings"), dir.path()});
        QCOMPARE(listed.code, 0);
        // The simulator's path can be a link, while the list is expected to show the device it
        // leads to, so links are resolved before comparing.
        const QByteArray device = QFileInfo(sim.devicePath()).canonicalFilePath().toLocal8Bit();
        QVERIFY2(listed.out.contains(device + ",COM2,"), listed.out.constData());
    }

    void serialsReadAndSave()
    {
        SimProcess sim({QStringLiteral("--pace")});
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("channel1.txt"));
        // Reads three positions, prints them as JSON and saves them in one run, so that both
        // outputs can be compared with each other.
        const Run run = ctl(onPort(sim, {QStringLiteral("serials"), QStringLiteral("read"), QStringLiteral("--channel"),
                                         QStringLiteral("1"), QStringLiteral("--count"), QStringLiteral("3"),
                                         QStringLiteral("--save"), file, QStringLiteral("--format"),
                                         QStringLiteral("json")}));
        QVERIFY2(run.code == 0, qPrintable(describe(run)));
        const QJsonArray rows = QJsonDocument::fromJson(run.out).array();
        QCOMPARE(rows.size(), 3);
        // Eight bytes in upper-case hex with single blanks between them, the first being 28.
        const QRegularExpression rom(QStringLiteral("^28( [0-9A-F]{2}){7}$"));
        QVERIFY(rom.match(rows[2].toObject().value(QStringLiteral("serial")).toString()).hasMatch());

        // The saved file is the window's: the import takes it back whole.
        QFile saved(file);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const QByteArray content = saved.readAll();
        // The file opens with the number of codes, then CR LF, then the first code in quotes.
        QVERIFY(content.startsWith("3\r\n\""));
        serials::SerialTables tables;
        QCOMPARE(serials::importSerials(content, tables).result, serials::ImportOutcome::Result::Done);
        QCOMPARE(tables.ImportedCount, qint16(3));
        // Table positions count from 1 and JSON rows from 0, hence p - 1.
        for (int p = 1; p <= 3; ++p)
            QCOMPARE(tables.importedSerial(p), rows[p - 1].toObject().value(QStringLiteral("serial")).toString());
    }

    // Written, then read back: the seven bytes sent must be there; the module makes the eighth
    // itself (the one-wire CRC-8: A2 for 02 1C B8 01 00 00 00), so another one is a warning.
    void serialsWrite_data()
    {
        QTest::addColumn<QString>("rom");
        QTest::addColumn<bool>("warned");
        QTest::newRow("eighth byte as the module makes it") << QStringLiteral("02 1C B8 01 00 00 00 A2") << false;
        QTest::newRow("another eighth byte") << QStringLiteral("02 1C B8 01 00 00 00 FF") << true;
        // Blanks between the bytes are optional, and without an eighth byte there is nothing to
        // compare, so no warning is due.
        QTest::newRow("seven bytes") << QStringLiteral("021CB801000000") << false;
    }
    void serialsWrite()
    {
        QFETCH(QString, rom);
        QFETCH(bool, warned);
        SimProcess sim({QStringLiteral("--pace")});
        const Run run = ctl(onPort(sim, {QStringLiteral("serials"), QStringLiteral("write"), QStringLiteral("--channel"),
                                         QStringLiteral("2"), QStringLiteral("--position"), QStringLiteral("5"),
                                         QStringLiteral("--rom"), rom, QStringLiteral("--format"), QStringLiteral("csv")}));
        QVERIFY2(run.code == 0, qPrintable(describe(run)));
        // The same line is expected in the three rows, because the tool prints what it read back.
        // Where FF was sent, the output shows the module's A2.
        QCOMPARE(run.out, QByteArray("channel,position,serial\n2,5,02 1C B8 01 00 00 00 A2\n"));
        QCOMPARE(run.err.contains("warning: position 5"), warned);

        // A separate run reads positions 1 to 5, so the written code must come from the module.
        // Position 5 is the last line of the output.
        const Run back = ctl(onPort(sim, {QStringLiteral("serials"), QStringLiteral("read"), QStringLiteral("--channel"),
                                          QStringLiteral("2"), QStringLiteral("--count"), QStringLiteral("5"),
                                          QStringLiteral("--format"), QStringLiteral("csv")}));
        QVERIFY(back.out.endsWith("2,5,02 1C B8 01 00 00 00 A2\n"));
    }

    void serialsWriteFile()
    {
        SimProcess sim({QStringLiteral("--pace")});
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("import.txt"));
        QFile import(file);
        // The file gives the number of codes first and then one quoted code on each line. It is
        // closed before the tool starts, so that buffered text has reached the disk.
        QVERIFY(import.open(QIODevice::WriteOnly));
        import.write("2\r\n\"28 FF 12 34 56 78 9A BC\"\r\n\"02 1C B8 01 00 00 00 A2\"\r\n");
        import.close();
        const Run run = ctl(onPort(sim, {QStringLiteral("serials"), QStringLiteral("write"), QStringLiteral("--channel"),
                                         QStringLiteral("3"), QStringLiteral("--file"), file, QStringLiteral("--format"),
                                         QStringLiteral("csv")}));
        QVERIFY2(run.code == 0, qPrintable(describe(run)));
        const QList<QByteArray> lines = run.out.trimmed().split('\n');
        // The header and one line for each of the two codes.
        QCOMPARE(lines.size(), 3);
        // The codes of the file go to positions 1, 2 and so on. The eighth byte is left out of
        // this comparison, since the module makes its own; for the second code it is known to be
        // A2, so that line is compared whole.
        QVERIFY(lines[1].startsWith("3,1,28 FF 12 34 56 78 9A "));
        QCOMPARE(lines[2], QByteArray("3,2,02 1C B8 01 00 00 00 A2"));
    }

    void readInAndSearch()
    {
        // One sensor is attached for the read-in, and the module has four channels with six filled
        // positions each.
        SimProcess sim({QStringLiteral("--pace"), QStringLiteral("--attach"), QStringLiteral("28 FF 12 34 56 78 9A BC"),
                        QStringLiteral("--channels"), QStringLiteral("4"), QStringLiteral("--fill"), QStringLiteral("6")});
        const Run readIn = ctl(onPort(sim, {QStringLiteral("serials"), QStringLiteral("readin"), QStringLiteral("--channel"),
                                            QStringLiteral("2"), QStringLiteral("--position"), QStringLiteral("9"),
                                            QStringLiteral("--format"), QStringLiteral("csv")}));
        QVERIFY2(readIn.code == 0, qPrintable(describe(readIn)));
        // The read-in takes the code of the attached sensor and stores it at position 9, here with
        // its eighth byte unchanged.
        QCOMPARE(readIn.out, QByteArray("channel,position,serial\n2,9,28 FF 12 34 56 78 9A BC\n"));

        // Run against the same simulator after the read-in, because the expected 7 for channel 2
        // includes the new position. Starting at channel 2 and covering four channels takes the
        // search to channel 5.
        const Run search = ctl(onPort(sim, {QStringLiteral("serials"), QStringLiteral("search"), QStringLiteral("--channel"),
                                            QStringLiteral("2"), QStringLiteral("--channels"), QStringLiteral("4"),
                                            QStringLiteral("--format"), QStringLiteral("csv")}));
        QVERIFY2(search.code == 0, qPrintable(describe(search)));
        // Channel 2 holds the six filled positions and the read-in at 9; channel 5 is missing.
        QCOMPARE(search.out, QByteArray("channel,sensors\n2,7\n3,6\n4,6\n5,0\n"));
    }

    void addressChange()
    {
        SimProcess sim({QStringLiteral("--pace")});
        // No address is given: with a single module on the line the tool can ask whoever is there,
        // and it finds address 1.
        const Run got = ctl(onPort(sim, {QStringLiteral("address"), QStringLiteral("get")}));
        QVERIFY2(got.code == 0, qPrintable(describe(got)));
        QCOMPARE(got.out, QByteArray("1\n"));

        const Run set = ctl(onPort(sim, {QStringLiteral("--address"), QStringLiteral("1"), QStringLiteral("address"),
                                         QStringLiteral("set"), QStringLiteral("42")}));
        QVERIFY2(set.code == 0, qPrintable(describe(set)));
        QCOMPARE(set.out, QByteArray("42\n"));

        // A new process asks again, so 42 can come from nowhere but the module.
        const Run again = ctl(onPort(sim, {QStringLiteral("address"), QStringLiteral("get")}));
        QCOMPARE(again.out, QByteArray("42\n"));
        // Without an address the read goes to 1, which the module no longer answers, so code 2 is
        // expected. The short timeout and no retries keep this silent case quick.
        const Run old = ctl(onPort(sim, {QStringLiteral("read"), QStringLiteral("--timeout"), QStringLiteral("30"),
                                         QStringLiteral("--retries"), QStringLiteral("0")}));
        QCOMPARE(old.code, 2);
    }

    // Three modules on one bus: the scan finds them at their baud and none at the other; the
    // wildcard read sees more than one answer and says so.
    void scanBus()
    {
        SimProcess sim({QStringLiteral("--pace"), QStringLiteral("--address"), QStringLiteral("1,5,17")});
        // The list ends with --bauds on purpose of reuse: each run appends the rate it wants to
        // scan.
        const QStringList scan = {QStringLiteral("scan"), QStringLiteral("--addresses"), QStringLiteral("1-20"),
                                  QStringLiteral("--timeout"), QStringLiteral("30"), QStringLiteral("--format"),
                                  QStringLiteral("csv"), QStringLiteral("--bauds")};
        const Run found = ctl(onPort(sim, scan + QStringList{QStringLiteral("19200")}));
        QVERIFY2(found.code == 0, qPrintable(describe(found)));
        QCOMPARE(found.out, QByteArray("baud,address\n19200,1\n19200,5\n19200,17\n"));

        const Run wrongBaud = ctl(onPort(sim, scan + QStringList{QStringLiteral("9600")}));
        QCOMPARE(wrongBaud.code, 2);
        // The header is printed even when no module was found, so a script reading the CSV still
        // gets a valid, empty table.
        QCOMPARE(wrongBaud.out, QByteArray("baud,address\n"));

        // The three modules answer the same request together, so no single address can be
        // reported: standard output stays empty and the error says why.
        const Run wildcard = ctl(onPort(sim, {QStringLiteral("address"), QStringLiteral("get")}));
        QCOMPARE(wildcard.code, 3);
        QVERIFY(wildcard.out.isEmpty());
        QVERIFY(wildcard.err.contains("more than one module"));
    }

    void errorExits_data()
    {
        QTest::addColumn<QStringList>("simArgs");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        // Shortens the rows that wait for replies. One retry is why the expected messages speak of
        // 2 attempts.
        const QStringList quick = {QStringLiteral("--timeout"), QStringLiteral("30"), QStringLiteral("--retries"),
                                   QStringLiteral("1")};
        const QStringList read = QStringList{QStringLiteral("read")} + quick;
        QTest::newRow("silent module") << QStringList{QStringLiteral("--silent")} << read << 2
                                       << QStringLiteral("channel 1: no reply (2 attempts, address 1, 19200 baud)");
        QTest::newRow("bad CRC") << QStringList{QStringLiteral("--bad-crc")} << read << 3
                                 << QStringLiteral("channel 1: bad CRC (2 attempts");
        QTest::newRow("short reply") << QStringList{QStringLiteral("--truncate"), QStringLiteral("3")} << read << 3
                                     << QStringLiteral("short reply");
        // The exception is a proper answer, so asking again is pointless: the message counts 1
        // attempt although this row does not limit the retries.
        QTest::newRow("exception for a missing channel")
            << QStringList() << QStringList{QStringLiteral("read"), QStringLiteral("--channel"), QStringLiteral("12")} << 3
            << QStringLiteral("Modbus exception 02 (1 attempt");
        QTest::newRow("no port") << QStringList() << QStringList{QStringLiteral("--port"), QStringLiteral("/dev/nonexistent7"),
                                                                  QStringLiteral("read")}
                                 << 4 << QStringLiteral("cannot open /dev/nonexistent7: no such device");
        // A file that exists but is no serial device must be told apart from a path that leads
        // nowhere; both end with code 4.
        QTest::newRow("not a device") << QStringList() << QStringList{QStringLiteral("--port"), QStringLiteral("/etc/hostname"),
                                                                       QStringLiteral("read")}
                                      << 4 << QStringLiteral("not a serial device");
    }
    void errorExits()
    {
        QFETCH(QStringList, simArgs);
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, message);
        SimProcess sim(QStringList{QStringLiteral("--pace")} + simArgs);
        // The rows about the port bring their own --port; the others get the simulator's.
        const Run run = ctl(args.contains(QStringLiteral("--port")) ? args : onPort(sim, args));
        QVERIFY2(run.code == code, qPrintable(describe(run)));
        QVERIFY2(QString::fromUtf8(run.err).contains(message), run.err.constData());
        // On failure no reading may reach standard output. A lone CSV header is tolerated.
        QVERIFY2(run.out.isEmpty() || run.out == "time,address,channel,sensor,raw,value\n", run.out.constData());
    }

    // CI runs as root, whom no file mode stops: an unprivileged user meets a device of mode 0600.
    void noPermission()
    {
        // Changing to another user takes root rights, so the test is skipped elsewhere and not
        // failed.
        if (::geteuid() != 0)
            QSKIP("needs root to run the tool as another user");
        PtyPair pty;
        QVERIFY(pty.isValid());
        QCOMPARE(::chmod(QFile::encodeName(pty.slavePath()).constData(), 0600), 0);
        // The second list is a wrapper command: setpriv starts the tool as user and group 65534
        // without further groups, for whom mode 0600 leaves no access to the device.
        const Run run = ctl({QStringLiteral("--port"), pty.slavePath(), QStringLiteral("--settings"), QStringLiteral("/"),
                             QStringLiteral("read")},
                            {QStringLiteral("setpriv"), QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                             QStringLiteral("--clear-groups")});
        QVERIFY2(run.code == 4, qPrintable(describe(run)));
        QVERIFY(run.err.contains("permission denied"));
        // The message has to name the group that commonly owns serial devices on Linux, so that
        // the user knows what to join.
        QVERIFY(run.err.contains("dialout"));
    }

    void badUsage_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("no command") << QStringList();
        QTest::newRow("unknown command") << QStringList{QStringLiteral("reed")};
        QTest::newRow("unknown option") << QStringList{QStringLiteral("read"), QStringLiteral("--chanel"), QStringLiteral("1")};
        QTest::newRow("option without its value") << QStringList{QStringLiteral("read"), QStringLiteral("--count")};
        QTest::newRow("baud 4800") << QStringList{QStringLiteral("--baud"), QStringLiteral("4800"), QStringLiteral("read")};
        QTest::newRow("channel 0") << QStringList{QStringLiteral("read"), QStringLiteral("--channel"), QStringLiteral("0")};
        // A Modbus read returns at most 125 registers, so 126 is the first count that cannot be
        // asked for in one request.
        QTest::newRow("count 126") << QStringList{QStringLiteral("read"), QStringLiteral("--count"), QStringLiteral("126")};
        // The two options contradict each other, and the tool refuses them together instead of
        // choosing one.
        QTest::newRow("channel and channels") << QStringList{QStringLiteral("read"), QStringLiteral("--channel"),
                                                             QStringLiteral("1"), QStringLiteral("--channels"),
                                                             QStringLiteral("1-3")};
        QTest::newRow("channels 3-1") << QStringList{QStringLiteral("read"), QStringLiteral("--channels"), QStringLiteral("3-1")};
        QTest::newRow("format xml") << QStringList{QStringLiteral("read"), QStringLiteral("--format"), QStringLiteral("xml")};
        // The option exists, but for another command; it must be refused here and not silently
        // ignored.
        QTest::newRow("read with --rom") << QStringList{QStringLiteral("read"), QStringLiteral("--rom"), QStringLiteral("28")};
        QTest::newRow("address set 0") << QStringList{QStringLiteral("address"), QStringLiteral("set"), QStringLiteral("0")};
        QTest::newRow("address set 250") << QStringList{QStringLiteral("address"), QStringLiteral("set"), QStringLiteral("250")};
        QTest::newRow("address set without a number") << QStringList{QStringLiteral("address"), QStringLiteral("set")};
        QTest::newRow("serials write without a ROM code")
            << QStringList{QStringLiteral("serials"), QStringLiteral("write"), QStringLiteral("--position"), QStringLiteral("1")};
        // Seven or eight bytes are accepted by the write tests above; six are too few.
        QTest::newRow("ROM code of six bytes")
            << QStringList{QStringLiteral("serials"), QStringLiteral("write"), QStringLiteral("--rom"),
                           QStringLiteral("28 FF 12 34 56 78")};
        QTest::newRow("save of 65 positions")
            << QStringList{QStringLiteral("serials"), QStringLiteral("read"), QStringLiteral("--count"), QStringLiteral("65"),
                           QStringLiteral("--save"), QStringLiteral("x.txt")};
        QTest::newRow("scan at 4800") << QStringList{QStringLiteral("scan"), QStringLiteral("--bauds"), QStringLiteral("4800")};
    }
    // Refused before the port is opened: nothing goes on the line, and the usage line shows.
    void badUsage()
    {
        QFETCH(QStringList, args);
        // The verbose log of the simulator is the evidence for the last check, which looks for
        // requests in it.
        SimProcess sim({QStringLiteral("--pace"), QStringLiteral("--verbose")});
        const Run run = ctl(onPort(sim, args));
        QVERIFY2(run.code == 64, qPrintable(describe(run)));
        QVERIFY(run.out.isEmpty());
        QVERIFY2(run.err.contains("usage: qt6400ctl"), run.err.constData());
        // The module saw no request (it logs each one with --verbose).
        QVERIFY(sim.stop() == 0);
        QVERIFY2(!sim.errorOutput().contains("<"), qPrintable(sim.errorOutput()));
    }

    void helpAndVersion()
    {
        // Neither run names a port or starts a module: help and version must work without a
        // device.
        const Run help = ctl({QStringLiteral("--help")});
        QCOMPARE(help.code, 0);
        QVERIFY(help.out.contains("Examples:"));
        QVERIFY(help.out.contains("qt6400ctl --port /dev/ttyUSB0 read --channels 1-10 --count 16"));
        const Run version = ctl({QStringLiteral("--version")});
        QCOMPARE(version.code, 0);
        // The anchors allow a single line with the program name and a three-part number, and
        // nothing before or after it.
        QVERIFY(QRegularExpression(QStringLiteral("^qt6400ctl \\d+\\.\\d+\\.\\d+\\n$"))
                    .match(QString::fromLatin1(version.out)).hasMatch());
    }
};

// The tool runs as a separate process and no widget is created, so this program needs no display.
QTEST_GUILESS_MAIN(TestCtl)
#include "tst_ctl.moc"
