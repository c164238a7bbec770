// SPDX-License-Identifier: GPL-3.0-or-later
// What the rule of doubt costs, against qt6400-sim --pace at 19200 baud, 16 registers a channel:
//  1. the window's ten-channel read (one click of cmdOnceDo1): how long it takes and how many of
//     groups 1-6 it leaves red, with every reply in time, with channel 1's reply lost once, with
//     it 450 ms late once, and with every reply 410 or 1000 ms late;
//  2. qt6400ctl read --channels 1-10 --count 16, start to exit, in the same cases; with every
//     reply late, --watch 0 for 10 s: the rows printed, the exit code and what it said;
//  3. qt6400d on one line (channels 1-10, interval 0) with every reply late, 10 s against
//     Debian's mosquitto: readings published and logged.
// Every case starts a simulator of its own, so "once" is the first read of the run.
// Usage: missbench [--runs N]

#include "benchcommon.h"
#include "benchwindow.h"
#include "brokerprocess.h"
#include "simprocess.h"

#include "kit/boxes.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <signal.h>

namespace {

using bench::Clock;
using bench::msBetween;

// Splits at single spaces and drops empty pieces, so a run of spaces does no harm, but an argument
// that itself holds a space can't be written this way.
QStringList words(const char *text)
{
    return QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// Goes ahead of the case's own faults on each simulator's command line, so the cases differ only
// in what Cases adds.
const QStringList Paced = words("--pace --baud 19200");

struct Case {
    const char *name;
    QStringList faults;
};

// Parts 2 and 3 sort the cases by these very words: --delay without --fault-times means every
// reply is late. A new case therefore lands in the timed or the watched branch according to its
// options, not its name.
const Case Cases[] = {
    {"every reply in time", {}},
    {"channel 1's reply lost once", words("--silent --fault-kind read --fault-times 1")},
    {"channel 1's reply 450 ms late once", words("--delay 450 --fault-kind read --fault-times 1")},
    {"every reply 410 ms late", words("--delay 410")},
    {"every reply 1000 ms late", words("--delay 1000")},
};

// Takes its own copy, so sorting leaves the caller's run order alone. An even count gives the
// upper of the two middle values: 5 values give index 2, and so do 4.
double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// ms stays -1 when the window did not start, which then shows as the lowest figure of the runs.
struct WindowRead {
    double ms = -1;
    int red = 0;
};

WindowRead windowRead(const QStringList &faults)
{
    // Declared before the window, so it is destroyed after it and the port's device outlasts the
    // window that has it open.
    testsupport::SimProcess sim(Paced + faults);
    bench::BenchWindow w(sim.devicePath());
    WindowRead read;
    if (!w.started)
        return read;
    // Taken after the window has started, so neither its start-up nor the simulator's counts
    // towards the read.
    const auto start = Clock::now();
    w.named<QPushButton>("cmdOnceDo1")->click(); // returns once the read is over
    read.ms = msBetween(start, Clock::now());
    // The text colour of element 0 of txtValue1 to txtValue6 stands for its whole group; the other
    // elements are not looked at.
    for (int g = 1; g <= 6; ++g) {
        if (kit::textColor(w.named<QLineEdit>(qPrintable(kit::indexedName(QStringLiteral("txtValue%1").arg(g), 0))))
            == QColor(Qt::red))
            ++read.red;
    }
    return read;
}

void windowReads(int runs)
{
    std::printf("1. the window's ten-channel read, %d runs each (median; red: groups 1-6 not refreshed)\n", runs);
    for (const Case &c : Cases) {
        std::vector<double> ms;
        // Counts kept as double so that median() serves them too.
        std::vector<double> red;
        for (int i = 0; i < runs; ++i) {
            const WindowRead read = windowRead(c.faults);
            ms.push_back(read.ms);
            red.push_back(read.red);
        }
        std::printf("  %-36s %7.0f ms, red %.0f of 6 (runs: %.0f to %.0f ms, %.0f to %.0f red)\n", c.name, median(ms),
                    median(red), *std::min_element(ms.begin(), ms.end()), *std::max_element(ms.begin(), ms.end()),
                    *std::min_element(red.begin(), red.end()), *std::max_element(red.begin(), red.end()));
    }
}

// ms and code stay -1 when the program did not start, did not end within its time or was ended by
// a signal.
struct CtlRun {
    double ms = -1;
    int code = -1;
    int rows = 0;
    QByteArray said;
};

// With watchForMs 0 the program reads once and ends by itself; above 0 it repeats with --watch 0
// until SIGINT after that many milliseconds.
CtlRun ctlRead(const QStringList &faults, int watchForMs)
{
    testsupport::SimProcess sim(Paced + faults);
    QTemporaryDir settings;
    QStringList args{QStringLiteral("--settings"), settings.path(), QStringLiteral("--port"), sim.devicePath(),
                     QStringLiteral("read"), QStringLiteral("--channels"), QStringLiteral("1-10"),
                     QStringLiteral("--count"), QStringLiteral("16"), QStringLiteral("--format"), QStringLiteral("csv")};
    if (watchForMs > 0)
        args << QStringLiteral("--watch") << QStringLiteral("0");
    QProcess process;
    const auto start = Clock::now();
    process.start(QStringLiteral(QT6400_CTL_PATH), args);
    CtlRun run;
    if (!process.waitForStarted(5000))
        return run;
    if (watchForMs > 0) {
        // The code and rows of a watched run are kept only if the program handles the SIGINT that
        // follows and exits by itself: death by the signal is no NormalExit.
        QTest::qWait(watchForMs);
        ::kill(pid_t(process.processId()), SIGINT);
    }
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.ms = msBetween(start, Clock::now());
    run.code = process.exitCode();
    // Less the CSV heading line. A full read of 10 channels x 16 registers is 161 lines, so 160
    // rows.
    run.rows = int(process.readAllStandardOutput().count('\n')) - 1;
    run.said = process.readAllStandardError();
    return run;
}

void ctlReads(int runs)
{
    std::printf("2. qt6400ctl read --channels 1-10 --count 16, start to exit, %d runs each (median)\n", runs);
    for (const Case &c : Cases) {
        // True for the 410 and 1000 ms cases. The 450 ms case has --fault-times 1 as well, so it
        // is timed like the others.
        const bool late = c.faults.contains(QStringLiteral("--delay")) && !c.faults.contains(QStringLiteral("--fault-times"));
        if (late) {
            const CtlRun run = ctlRead(c.faults, 10000);
            QList<QByteArray> lines = run.said.split('\n');
            // The newline at the end leaves an empty last piece, which would count as a message.
            lines.removeAll(QByteArray());
            // value(0) gives an empty array when nothing was said, where indexing an empty list
            // would not be allowed.
            std::printf("  %-36s --watch 0 for 10 s: %d rows, exit %d, %lld messages, the first: %s\n", c.name, run.rows,
                        run.code, qlonglong(lines.size()), lines.value(0).constData());
            continue;
        }
        std::vector<double> ms;
        int rows = 0;
        for (int i = 0; i < runs; ++i) {
            const CtlRun run = ctlRead(c.faults, 0);
            ms.push_back(run.ms);
            // The row count printed is the last run's, not a median.
            rows = run.rows;
        }
        std::printf("  %-36s %7.0f ms, %d rows (runs: %.0f to %.0f ms)\n", c.name, median(ms), rows,
                    *std::min_element(ms.begin(), ms.end()), *std::max_element(ms.begin(), ms.end()));
    }
}

// Each file carries one heading line, so two files of 81 lines make 160 rows. A folder that does
// not exist lists no files and gives 0.
int logRows(const QString &folder)
{
    int rows = 0;
    const QDir dir(folder);
    for (const QString &name : dir.entryList({QStringLiteral("readings-*.csv")}, QDir::Files)) {
        QFile f(dir.filePath(name));
        if (f.open(QIODevice::ReadOnly))
            rows += int(f.readAll().count('\n')) - 1;
    }
    return rows;
}

void serviceAlwaysLate()
{
    std::printf("3. qt6400d, channels 1-10 of one module, interval 0, 10 s\n");
    for (const Case &c : Cases) {
        // The reverse of the test for late in ctlReads: only the cases with every reply late go
        // on.
        if (!c.faults.contains(QStringLiteral("--delay")) || c.faults.contains(QStringLiteral("--fault-times")))
            continue;
        testsupport::BrokerProcess broker;
        if (!broker.start())
            return;
        testsupport::SimProcess sim(Paced + c.faults);
        // Subscribed before the daemon starts, so its first readings are counted too. The late and
        // 1 in the topic match the line name and module address in the configuration below; each +
        // stands for exactly one level.
        testsupport::Subscriber subscriber(broker.port(), QStringLiteral("qt6400/late/1/+/+"));
        subscriber.waitSubscribed();
        QTemporaryDir dir;
        QFile config(dir.filePath(QStringLiteral("late.toml")));
        if (!config.open(QIODevice::WriteOnly))
            return;
        config.write(QStringLiteral("[mqtt]\nurl = \"%1\"\nclient_id = \"bench\"\n[log]\nfolder = \"%2\"\n"
                                    "[[line]]\nname = \"late\"\nport = \"%3\"\n"
                                    "[[line.module]]\naddress = 1\nchannels = \"1-10\"\ncount = 16\ninterval_ms = 0\n")
                         .arg(broker.url(), dir.filePath(QStringLiteral("log")), sim.devicePath())
                         .toUtf8());
        // Writes out what is still buffered; the daemon must find the whole file when it starts.
        config.close();
        QProcess daemon;
        daemon.start(QStringLiteral(QT6400D_PATH), {QStringLiteral("--config"), config.fileName()});
        // Waits with the event loop running, then asks the daemon to end with SIGTERM. The logs
        // and its messages are read only after it has finished.
        QTest::qWait(10000);
        ::kill(pid_t(daemon.processId()), SIGTERM);
        daemon.waitForFinished(10000);
        // Time for readings still on their way through the broker to reach the subscriber.
        QTest::qWait(300);
        QList<QByteArray> said = daemon.readAllStandardError().split('\n');
        said.removeAll(QByteArray());
        std::printf("  %-36s %lld readings published, %d logged; it said: %s\n", c.name,
                    qlonglong(subscriber.messages().size()), logRows(dir.filePath(QStringLiteral("log/late"))),
                    said.join(" / ").constData());
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("QT6400_SIM"))
        qputenv("QT6400_SIM", QT6400_SIM_PATH);
    int runs = 5;
    const QStringList args = app.arguments();
    const qsizetype at = args.indexOf(QStringLiteral("--runs"));
    // At least one run, also for text that is no number (toInt gives 0): the smallest and largest
    // of an empty list could not be read.
    if (at >= 0 && at + 1 < args.size())
        runs = std::max(1, args.at(at + 1).toInt());
    windowReads(runs);
    ctlReads(runs);
    serviceAlwaysLate();
    // These parts print figures without bounds to pass or fail, so the exit code says nothing
    // about them.
    return 0;
}
