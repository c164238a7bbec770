// SPDX-License-Identifier: GPL-3.0-or-later
// Timing of the acquisition paths of a real main window:
//  1. one ten-channel read against qt6400-sim: each channel's wait, from the request shown in
//     txtCommand to its reply decoded into txtState, and their sum against 10 x 300 ms;
//  2. the ten-channel loop (period 3000 ms) against qt6400-sim: CPU time of this process;
//  3. the single read against a module played by a second thread on a pty: time from the
//     reply's last byte written to the line until txtState shows it.
// Usage: acqbench [--cpu-seconds N] [--latency-reads N]

#include "cputime.h"
#include "ptywindow.h"
#include "windowfixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include "benchcommon.h"

#include <memory>
#include <thread>

using testsupport::cpuSeconds;

namespace {

using bench::Clock;
using bench::msBetween;
using bench::report;


bool tenChannelWaits()
{
    std::printf("1. ten-channel read against qt6400-sim\n");
    testsupport::WindowFixture w; // qt6400-sim at 19200 baud
    if (w.sim.devicePath().isEmpty()) {
        std::printf("  qt6400-sim did not start: %s\n", qPrintable(w.sim.errorOutput()));
        return false;
    }
    w.named<QLineEdit>("txtStationID")->setText(QStringLiteral("1"));
    w.named<QLineEdit>("txtDataLength")->setText(QStringLiteral("16"));

    QList<Clock::time_point> sent;
    QList<Clock::time_point> decoded;
    QObject::connect(w.named<QLineEdit>("txtCommand"), &QLineEdit::textChanged,
                     [&](const QString &text) {
                         if (!text.isEmpty())
                             sent << Clock::now();
                     });
    auto *state = w.named<QPlainTextEdit>("txtState");
    QObject::connect(state, &QPlainTextEdit::textChanged, [&] {
        if (!state->toPlainText().isEmpty())
            decoded << Clock::now();
    });
    const auto start = Clock::now();
    w.named<QPushButton>("cmdOnceDo1")->click();
    const double total = msBetween(start, Clock::now());

    if (sent.size() != 10 || decoded.size() != 10) {
        std::printf("  expected 10 requests and 10 replies, saw %lld and %lld\n",
                    qlonglong(sent.size()), qlonglong(decoded.size()));
        return false;
    }
    double sum = 0;
    double shortest = 1e9;
    double longest = 0;
    for (int c = 0; c < 10; ++c) {
        const double wait = msBetween(sent[c], decoded[c]);
        std::printf("  channel %2d: wait %.3f ms\n", c + 1, wait);
        sum += wait;
        shortest = std::min(shortest, wait);
        longest = std::max(longest, wait);
    }
    const double deviation = (sum - 3000.0) / 3000.0 * 100.0;
    std::printf("  sum of waits %.3f ms (%+.3f %% of 3000 ms), shortest %.3f, longest %.3f, "
                "whole read %.3f ms\n",
                sum, deviation, shortest, longest, total);
    bool ok = report("sum of the ten waits within 2 % of 3000 ms", std::abs(deviation) < 2.0);
    // The wait counts whole milliseconds of the tick counter, so up to one may be a fraction.
    ok &= report("no wait ends early (at least 299 ms, one tick)", shortest >= 299.0);
    return ok;
}

bool loopCpu(int seconds)
{
    std::printf("2. ten-channel loop, period 3000 ms, %d s against qt6400-sim\n", seconds);
    testsupport::WindowFixture w;
    if (w.sim.devicePath().isEmpty())
        return false;
    w.named<QLineEdit>("txtStationID")->setText(QStringLiteral("1"));
    w.named<QLineEdit>(("txtTimerSet(1)"))->setText(QStringLiteral("3000"));
    int reads = 0;
    QObject::connect(w.named<QLineEdit>("txtChannel"), &QLineEdit::textChanged,
                     [&](const QString &text) {
                         if (text == QLatin1String("10"))
                             ++reads;
                     });

    const double cpu0 = cpuSeconds();
    const auto wall0 = Clock::now();
    w.named<QPushButton>("CmdReadDataCircle")->click();
    // The loop's reads nest inside this event processing; the stop comes from a timer.
    QTimer::singleShot(seconds * 1000, w.window.get(), [&] {
        w.named<QPushButton>("cmdStopCircle")->click();
    });
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000 + 3500, &loop, &QEventLoop::quit);
    loop.exec();
    const double cpu = cpuSeconds() - cpu0;
    const double wall = msBetween(wall0, Clock::now()) / 1000.0;
    const double share = cpu / wall * 100.0;
    std::printf("  %d reads, CPU %.3f s in %.3f s: %.3f %% of one core\n", reads, cpu, wall, share);
    bool ok = report("loop under 2 % of one core", share < 2.0);
    // A read lasts a little over 3 s, so with a 3 s period they follow one another.
    ok &= report("reads back to back (one per 3.5 s or better)", reads >= int(seconds / 3.5));
    return ok;
}

bool singleReadLatency(int reads)
{
    std::printf("3. single read, %d replies from a module played on a pty by a second thread\n",
                reads);
    testsupport::PtyWindow w;
    testsupport::PtyPair &pty = w.pty;
    w.named<QLineEdit>("txtStationID")->setText(QStringLiteral("2"));
    w.named<QLineEdit>("txtDataLength")->setText(QStringLiteral("16"));
    w.named<QLineEdit>("txtChannel")->setText(QStringLiteral("1"));

    std::atomic<bool> stop{false};
    std::atomic<long long> lastByteAt{0};
    // 16 registers: address, function, count, 32 data bytes, CRC (not checked by the tool).
    QByteArray reply(37, '\x11');
    reply[0] = 2;
    reply[1] = 4;
    reply[2] = 32;
    std::thread module([&] {
        while (!stop) {
            const QByteArray request = pty.readExactly(8, 100);
            if (request.size() < 8)
                continue;
            // Taken just before the write, so the figure errs on the long side.
            lastByteAt = Clock::now().time_since_epoch().count();
            pty.write(reply);
        }
    });

    auto *state = w.named<QPlainTextEdit>("txtState");
    QList<double> latencies;
    QList<double> insideWait;
    Clock::time_point clicked;
    bool seen = false;
    // The dispatcher and then the decoder write the same state text: the first one counts.
    QObject::connect(state, &QPlainTextEdit::textChanged, [&] {
        if (seen || state->toPlainText().isEmpty())
            return;
        seen = true;
        const auto now = Clock::now();
        const Clock::time_point written{Clock::duration(lastByteAt.load())};
        latencies << msBetween(written, now);
        insideWait << msBetween(clicked, now);
    });
    for (int i = 0; i < reads; ++i) {
        clicked = Clock::now();
        seen = false;
        w.named<QPushButton>("comDoOnce")->click();
    }
    stop = true;
    module.join();

    if (latencies.size() != reads) {
        std::printf("  %lld of %d replies shown\n", qlonglong(latencies.size()), reads);
        return false;
    }
    std::sort(latencies.begin(), latencies.end());
    const double worstInside = *std::max_element(insideWait.begin(), insideWait.end());
    std::printf("  last byte to txtState: median %.3f ms, 95th %.3f ms, max %.3f ms; "
                "latest shown %.1f ms after the click\n",
                latencies[reads / 2], latencies[reads * 95 / 100], latencies.last(), worstInside);
    bool ok = report("every reply shown within 5 ms of its last byte", latencies.last() < 5.0);
    ok &= report("shown inside the 200 ms wait", worstInside < 200.0);
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT6400_SIM"))
        qputenv("QT6400_SIM", QT6400_SIM_PATH);
    QApplication app(argc, argv);
    int cpuSecondsToRun = 60;
    int latencyReads = 50;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--cpu-seconds"))
            cpuSecondsToRun = std::max(4, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--latency-reads"))
            latencyReads = std::max(1, args[i + 1].toInt());
    }

    bool ok = tenChannelWaits();
    ok &= loopCpu(cpuSecondsToRun);
    ok &= singleReadLatency(latencyReads);
    std::printf(ok ? "all figures within their bounds\n" : "some figures out of bounds\n");
    return ok ? 0 : 1;
}
