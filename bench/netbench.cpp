// SPDX-License-Identifier: GPL-3.0-or-later
// Modules behind the network, against qt6400-sim --pace at 19200 baud:
//  1. `qt6400ctl read --channels 1-10 --count 16` through Debian's ser2net in front of the
//     simulator's pseudo-terminal (tool, TCP, device server, serial line) against the same read
//     on a pseudo-terminal directly, interleaved run by run: the ratio of their medians;
//     then the same read through socat (-t 0.01, max-children=1) without and with nodelay, a
//     device server that leaves Nagle on and one that does not, against the direct line;
//  2. the window's ten-channel loop (period 3000 ms) over a tcp:// link (qt6400-sim --listen)
//     and over the pseudo-terminal, in turns: CPU time of this process as a share of one core.
// Usage: netbench [--runs N] [--cpu-seconds N]

#include "benchcommon.h"
#include "benchwindow.h"
#include "cputime.h"
#include "netpeers.h"
#include "simprocess.h"

#include <QApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using bench::Clock;
using bench::msBetween;
using testsupport::cpuSeconds;

const QStringList Paced = {QStringLiteral("--pace"), QStringLiteral("--baud"), QStringLiteral("19200")};

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// One whole run of the tool, start to exit, in ms; -1 when it failed.
double timedRead(const QString &port, const QString &settings)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    const auto start = Clock::now();
    process.start(QStringLiteral(QT6400_CTL_PATH),
                  {QStringLiteral("--settings"), settings, QStringLiteral("--port"), port, QStringLiteral("read"),
                   QStringLiteral("--channels"), QStringLiteral("1-10"), QStringLiteral("--count"), QStringLiteral("16")});
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return -1;
    return msBetween(start, Clock::now());
}

using Tuning = testsupport::Ser2net::Tuning;

bool throughSer2net(int runs, Tuning tuning)
{
    std::printf("1%s. qt6400ctl read --channels 1-10 --count 16, %d runs each, interleaved, ser2net %s\n",
                tuning == Tuning::Prompt ? "b" : "a", runs,
                tuning == Tuning::Prompt ? "with tcp(nodelay) and chardelay: false" : "with its defaults");
    testsupport::SimProcess direct(Paced);
    testsupport::SimProcess behind(Paced);
    testsupport::Ser2net server(behind.devicePath(), tuning);
    QTemporaryDir settings;
    if (direct.devicePath().isEmpty() || !server.isRunning()) {
        std::printf("  no simulator or no ser2net: %s\n", qPrintable(server.output()));
        return false;
    }
    std::vector<double> line, net;
    // One of each first, unmeasured: both paths warm.
    timedRead(direct.devicePath(), settings.path());
    timedRead(server.address(), settings.path());
    for (int i = 0; i < runs; ++i) {
        // Alternating which goes first, so neither gains from the other's wake-up.
        const bool lineFirst = i % 2 == 0;
        const double a = timedRead(lineFirst ? direct.devicePath() : server.address(), settings.path());
        const double b = timedRead(lineFirst ? server.address() : direct.devicePath(), settings.path());
        if (a < 0 || b < 0) {
            std::printf("  a run failed\n");
            return false;
        }
        line.push_back(lineFirst ? a : b);
        net.push_back(lineFirst ? b : a);
    }
    const double ratio = median(net) / median(line);
    std::printf("  pseudo-terminal directly: median %.1f ms (best %.1f, worst %.1f)\n", median(line),
                *std::min_element(line.begin(), line.end()), *std::max_element(line.begin(), line.end()));
    std::printf("  through ser2net:          median %.1f ms (best %.1f, worst %.1f)\n", median(net),
                *std::min_element(net.begin(), net.end()), *std::max_element(net.begin(), net.end()));
    std::printf("  ratio ser2net / direct: %.3f\n", ratio);
    // ser2net's default chardelay holds every reply at least 1 ms behind its last byte: the
    // bound is for the configuration the README gives.
    if (tuning == Tuning::Defaults)
        return true;
    return bench::report("through ser2net within 5 % of the direct line", ratio <= 1.05);
}

struct Route {
    const char *name;
    QString port;
    std::vector<double> ms;
};

// Every route once a round, each round starting one further on, so none always gains from
// the others' wake-up; one unmeasured round first.
bool interleaved(std::vector<Route> &routes, int runs, const QString &settings)
{
    const size_t n = routes.size();
    for (int i = 0; i <= runs; ++i) {
        for (size_t k = 0; k < n; ++k) {
            Route &route = routes[(size_t(i) + k) % n];
            const double ms = timedRead(route.port, settings);
            if (ms < 0) {
                std::printf("  a run failed on %s\n", route.name);
                return false;
            }
            if (i > 0)
                route.ms.push_back(ms);
        }
    }
    return true;
}

void printRoute(const Route &route, double directMedian)
{
    std::printf("  %-25s median %.1f ms (best %.1f, worst %.1f), ratio to direct %.3f\n",
                (std::string(route.name) + ':').c_str(),
                median(route.ms), *std::min_element(route.ms.begin(), route.ms.end()),
                *std::max_element(route.ms.begin(), route.ms.end()), median(route.ms) / directMedian);
}

bool throughSocat(int runs)
{
    std::printf("1c. qt6400ctl read --channels 1-10 --count 16, %d runs each, interleaved, socat -t 0.01 "
                "(max-children=1) without and with nodelay\n", runs);
    testsupport::SimProcess direct(Paced);
    testsupport::SimProcess behindNagle(Paced);
    testsupport::SimProcess behindPrompt(Paced);
    testsupport::Socat nagle(behindNagle.devicePath(), false);
    testsupport::Socat prompt(behindPrompt.devicePath(), true);
    QTemporaryDir settings;
    if (direct.devicePath().isEmpty() || !nagle.isRunning() || !prompt.isRunning()) {
        std::printf("  no simulator or no socat: %s\n", qPrintable(nagle.output()));
        return false;
    }
    std::vector<Route> routes = {{"pseudo-terminal directly", direct.devicePath(), {}},
                                 {"socat without nodelay", nagle.address(), {}},
                                 {"socat with nodelay", prompt.address(), {}}};
    if (!interleaved(routes, runs, settings.path()))
        return false;
    const double line = median(routes[0].ms);
    for (const Route &route : routes)
        printRoute(route, line);
    return bench::report("through socat without nodelay within 5 % of the direct line",
                         median(routes[1].ms) / line <= 1.05);
}

struct Window : bench::BenchWindow {
    explicit Window(const QString &device) : BenchWindow(device)
    {
        named<QLineEdit>("txtTimerSet(1)")->setText(QStringLiteral("3000"));
    }
    void loop(bool on) { named<QPushButton>(on ? "CmdReadDataCircle" : "cmdStopCircle")->click(); }
};

bool loopCpu(int seconds)
{
    std::printf("2. ten-channel loop, period 3000 ms: %d s over the pseudo-terminal and %d s over "
                "tcp:// in turns of %d s\n", seconds / 2, seconds / 2, seconds / 4);
    testsupport::SimProcess serialSim(Paced);
    testsupport::SimProcess netSim(Paced + QStringList{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")});
    if (serialSim.devicePath().isEmpty() || netSim.devicePath().isEmpty())
        return false;
    Window windows[2] = {Window(serialSim.devicePath()), Window(netSim.devicePath())};
    if (!windows[0].started || !windows[1].started)
        return false;
    double cpu[2] = {0, 0};
    double wall[2] = {0, 0};
    // Serial, network, network, serial: no order favoured. A turn ends from a timer that fires
    // inside the running loop's waits.
    const int turns[4] = {0, 1, 1, 0};
    const int turnMs = seconds * 1000 / 4;
    double cpu0 = cpuSeconds();
    auto wall0 = Clock::now();
    QEventLoop done;
    for (int turn = 1; turn <= 4; ++turn) {
        QTimer::singleShot(turn * turnMs, &done, [&, turn] {
            const int was = turns[turn - 1];
            cpu[was] += cpuSeconds() - cpu0;
            wall[was] += msBetween(wall0, Clock::now()) / 1000.0;
            windows[was].loop(false);
            if (turn < 4)
                QTimer::singleShot(0, &done, [&, turn] {
                    cpu0 = cpuSeconds();
                    wall0 = Clock::now();
                    windows[turns[turn]].loop(true);
                });
            else
                QTimer::singleShot(3500, &done, &QEventLoop::quit);
        });
    }
    windows[turns[0]].loop(true);
    done.exec();
    double share[2];
    for (int k : {0, 1}) {
        share[k] = cpu[k] / wall[k] * 100.0;
        std::printf("  %s: CPU %.3f s in %.3f s: %.3f %% of one core\n", k ? "tcp://         " : "pseudo-terminal",
                    cpu[k], wall[k], share[k]);
    }
    std::printf("  tcp:// - pseudo-terminal: %+.3f %% of one core\n", share[1] - share[0]);
    return bench::report("tcp:// within 0.5 % of one core of the pseudo-terminal",
                         std::abs(share[1] - share[0]) < 0.5);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("QT6400_SIM"))
        qputenv("QT6400_SIM", QT6400_SIM_PATH);
    int runs = 20;
    int cpuSecondsToRun = 40;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--runs"))
            runs = std::max(3, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--cpu-seconds"))
            cpuSecondsToRun = std::max(8, args[i + 1].toInt());
    }
    throughSer2net(runs, Tuning::Defaults);
    bool ok = throughSer2net(runs, Tuning::Prompt);
    ok &= throughSocat(runs);
    ok &= loopCpu(cpuSecondsToRun);
    return ok ? 0 : 1;
}
