// SPDX-License-Identifier: GPL-3.0-or-later
// Timing of qt6400ctl against qt6400-sim --pace --turnaround 5 at 19200 baud, side by side with
// Debian's mbpoll in the same run:
//  1. the line limit of a ten-channel read of 16 registers: 10 x (45 characters + 5 ms
//     turnaround + the 3.5-character gap), and the same without the request's 8 characters,
//     which a pseudo-terminal carries at once (the simulator paces only its replies);
//  2. `qt6400ctl read --channels 1-10 --count 16` as a whole process, start to exit, and its
//     ratio to the line limit;
//  3. the same ten reads as ten mbpoll calls (one per channel; the channel is the high byte of
//     the register address, so the 0-based reference is 256 x channel + 1);
//  4. `qt6400ctl read ... --watch 0` for a while: the period of its rounds against the line
//     limit, and its processor time as a share of one core.
// Usage: ctlbench [--runs N] [--watch-seconds S] [--quick]   (quick: 5 runs, 20 s)

#include "benchcommon.h"
#include "simprocess.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <signal.h>
#include <unistd.h>

namespace {

constexpr int Baud = 19200;
constexpr double TurnaroundMs = 5.0;
constexpr int Channels = 10;
constexpr int Registers = 16;

// One channel: the 8-byte request, the 2 x 16 + 5 = 37-byte reply, the turnaround and the gap.
double lineLimitMs(bool requestPaced)
{
    const double characters = (requestPaced ? 8.0 : 0.0) + 2.0 * Registers + 5.0 + 3.5;
    return Channels * (bench::characterMs(Baud, characters) + TurnaroundMs);
}

struct Figures {
    double median = 0;
    double best = 0;
    double worst = 0;
};

Figures figuresOf(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    if (times.empty())
        return {};
    return {times[times.size() / 2], times.front(), times.back()};
}

// Runs a program to its end; milliseconds from start to exit, or -1 when it failed.
double timedRun(const QString &program, const QStringList &args)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    process.start(program, args);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return -1;
    return double(clock.nsecsElapsed()) / 1e6;
}

double cpuSecondsOf(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // Fields after the command name in parentheses, which may itself hold spaces.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    const double ticks = double(sysconf(_SC_CLK_TCK));
    return (fields[11].toDouble() + fields[12].toDouble()) / ticks; // utime, stime
}

struct Watch {
    int rounds = 0;
    double periodMs = 0;
    double cpuShare = 0;
};

// --watch 0 for seconds; the period from the CSV times of each round's first row.
Watch watchFor(const QString &ctl, const QStringList &readArgs, int seconds)
{
    QProcess process;
    process.start(ctl, readArgs + QStringList{QStringLiteral("--watch"), QStringLiteral("0"),
                                              QStringLiteral("--format"), QStringLiteral("csv")});
    Watch watch;
    if (!process.waitForStarted())
        return watch;
    QElapsedTimer clock;
    clock.start();
    QByteArray out;
    double cpuAtStart = -1;
    qint64 startedMs = 0;
    while (clock.elapsed() < qint64(seconds) * 1000 + 1000) {
        process.waitForReadyRead(200);
        out += process.readAllStandardOutput();
        if (cpuAtStart < 0 && clock.elapsed() >= 1000) {
            // The first second holds the start-up; the share is taken over the rest.
            cpuAtStart = cpuSecondsOf(process.processId());
            startedMs = clock.elapsed();
        }
    }
    const double cpu = cpuSecondsOf(process.processId()) - cpuAtStart;
    watch.cpuShare = cpu / (double(clock.elapsed() - startedMs) / 1000.0);
    ::kill(pid_t(process.processId()), SIGINT);
    process.waitForFinished(5000);
    out += process.readAllStandardOutput();

    const QList<QByteArray> lines = out.split('\n');
    QList<QDateTime> firsts;
    for (qsizetype i = 1; i + Channels * Registers - 1 < lines.size(); i += Channels * Registers)
        firsts.append(QDateTime::fromString(QString::fromLatin1(lines[i].split(',').first()), Qt::ISODateWithMs));
    watch.rounds = int(firsts.size());
    if (firsts.size() >= 2)
        watch.periodMs = double(firsts.first().msecsTo(firsts.last())) / double(firsts.size() - 1);
    return watch;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    int runs = 20;
    int watchSeconds = 60;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--quick")) {
            runs = 5;
            watchSeconds = 20;
        } else if (args[i] == QLatin1String("--runs") && i + 1 < args.size()) {
            runs = qMax(1, args[++i].toInt());
        } else if (args[i] == QLatin1String("--watch-seconds") && i + 1 < args.size()) {
            watchSeconds = qMax(3, args[++i].toInt());
        }
    }
    qputenv("QT6400_SIM", QT6400_SIM_PATH);
    const QString ctl = QStringLiteral(QT6400_CTL_PATH);
    testsupport::SimProcess sim({QStringLiteral("--pace"), QStringLiteral("--turnaround"), QStringLiteral("5"),
                                 QStringLiteral("--baud"), QString::number(Baud)});
    if (!sim.isRunning()) {
        std::fprintf(stderr, "qt6400-sim did not start\n");
        return 1;
    }
    QTemporaryDir settings;
    const QStringList readArgs = {QStringLiteral("--port"), sim.devicePath(), QStringLiteral("--baud"),
                                  QString::number(Baud), QStringLiteral("--settings"), settings.path(),
                                  QStringLiteral("read"), QStringLiteral("--channels"), QStringLiteral("1-10"),
                                  QStringLiteral("--count"), QString::number(Registers)};

    const double limit = lineLimitMs(true);
    const double ptyLimit = lineLimitMs(false);
    std::printf("ten-channel read, %d registers, %d baud, qt6400-sim --pace --turnaround 5\n", Registers, Baud);
    std::printf("  line limit                   %7.1f ms  (request not paced on a pty: %.1f ms)\n", limit, ptyLimit);

    timedRun(ctl, readArgs); // warms the file cache
    std::vector<double> ctlTimes;
    for (int i = 0; i < runs; ++i)
        ctlTimes.push_back(timedRun(ctl, readArgs));
    const Figures ours = figuresOf(ctlTimes);
    std::printf("  qt6400ctl, start to exit     %7.1f ms  median of %d (%.1f..%.1f), ratio %.2f to the line limit\n",
                ours.median, runs, ours.best, ours.worst, ours.median / limit);

    const QString mbpoll = QStandardPaths::findExecutable(QStringLiteral("mbpoll"));
    if (mbpoll.isEmpty()) {
        std::printf("  mbpoll                       not installed (apt-get install mbpoll)\n");
    } else {
        std::vector<double> peerTimes;
        for (int i = 0; i < runs; ++i) {
            double total = 0;
            for (int channel = 1; channel <= Channels && total >= 0; ++channel) {
                const double t = timedRun(mbpoll, {QStringLiteral("-m"), QStringLiteral("rtu"), QStringLiteral("-a"),
                                                   QStringLiteral("1"), QStringLiteral("-b"), QString::number(Baud),
                                                   QStringLiteral("-P"), QStringLiteral("none"), QStringLiteral("-t"),
                                                   QStringLiteral("3"), QStringLiteral("-0"), QStringLiteral("-r"),
                                                   QString::number(256 * channel + 1), QStringLiteral("-c"),
                                                   QString::number(Registers), QStringLiteral("-1"), sim.devicePath()});
                total = t < 0 ? -1 : total + t;
            }
            peerTimes.push_back(total);
        }
        const Figures peer = figuresOf(peerTimes);
        std::printf("  mbpoll, ten calls            %7.1f ms  median of %d (%.1f..%.1f), ratio %.2f to the line limit\n",
                    peer.median, runs, peer.best, peer.worst, peer.median / limit);
    }

    const Watch watch = watchFor(ctl, readArgs, watchSeconds);
    std::printf("  --watch 0 for %d s            %d rounds, period %.1f ms: %.2f of the line limit "
                "(%.2f of the pty's), processor %.2f %% of one core\n",
                watchSeconds, watch.rounds, watch.periodMs, watch.periodMs / limit, watch.periodMs / ptyLimit,
                100.0 * watch.cpuShare);
    return 0;
}
