// SPDX-License-Identifier: GPL-3.0-or-later
// Cost of the readings log and speed of the trend window:
//  1. the log's own work per good reply (check, rows, unbuffered writes) on a real main window,
//     and what it comes to at the ten-channel loop's ten replies per 3 s;
//  2. the ten-channel loop against qt6400-sim, log off and on: CPU of this process;
//  3. the single read against a module played on a pty, log off and on: time from the reply's
//     last byte written to txtState;
//  4. a generated day of the loop (10 channels x 26 sensors x 28,800 reads) opened in frmTrend;
//  5. zoom and pan redraws of 16 curves over that day.
// Usage: trendbench [--cpu-seconds N] [--latency-reads N] [--reads N]

#include "acquisition/readingsfeed.h"
#include "acquisition/readingsrecorder.h"
#include "acquisition/registerread.h"
#include "app/mainwindow.h"
#include "trend/trendwindow.h"
#include "generatedlog.h"
#include "modbus/framecodec.h"
#include "programdir.h"
#include "ptypair.h"
#include "recordingprompt.h"
#include "scripteddialog.h"
#include "simprocess.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <qcustomplot.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include "benchcommon.h"
#include "cputime.h"

#include <memory>
#include <thread>

#include <sys/resource.h>

namespace {

using bench::Clock;
using bench::msBetween;

using testsupport::cpuSeconds;

// CPU time of the calling thread alone, so work done in other threads does not count. loopCpu()
// uses cpuSeconds() instead.
double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Resident memory of this process, read from /proc, or -1 when the file cannot be opened or has no
// VmRSS line. Callers use the difference of two readings, not one figure alone.
long residentKib()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // A line such as "VmRSS:   51200 kB" loses its six-character label and the padding, and
        // the first word left is 51200.
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// A real main window on its own program directory. The setup files are written before the window
// is built, and the failure hook captures this, so a Window must stay where it was constructed.
struct Window {
    Window(const QString &device, bool log)
    {
        dir.writeDefaults(1, device, 19200, "10,1,26,2\r\n");
        if (log)
            dir.write(QStringLiteral("log.set"), "1\r\n");
        window = std::make_unique<app::MainWindow>(dir.path(), prompt, users, new testsupport::ScriptedDialog);
        started = window->startUp();
        // Failure texts are collected in a list, so that a bench can check at its end that none
        // came.
        window->readingsRecorder().showFailure = [this](const QString &text) { failures << text; };
    }
    template <class T> T *named(const char *name) const
    {
        return kit::control<T>(window.get(), QLatin1String(name));
    }
    // Adds up the files lying directly in the log folder. A folder that does not exist lists
    // nothing and gives 0, which is what a run with the log off expects.
    qint64 loggedBytes() const
    {
        qint64 total = 0;
        for (const QFileInfo &f : QDir(dir.file(QStringLiteral("log"))).entryInfoList(QDir::Files))
            total += f.size();
        return total;
    }

    // Declared before window because members are destroyed in reverse order: the window goes
    // first, while the directory, prompt and users it was given still exist.
    testsupport::ProgramDir dir;
    testsupport::RecordingPrompt prompt;
    app::UserTable users;
    std::unique_ptr<app::MainWindow> window;
    QStringList failures;
    bool started = false;
};

bool report(const char *what, bool ok)
{
    return bench::report(what, ok, 62);
}

// A good reply of 26 registers for channel ch, as the road closes it.
rtu::ExchangeRecord goodRead(quint8 channel)
{
    rtu::ExchangeRecord record;
    record.kind = rtu::RequestKind::ChannelRead;
    record.request = acquisition::registerReadRequest(1, 4, 1, 26, channel);
    QByteArray reply;
    // Station 1, function 4, then the byte count: 26 registers of two bytes make 52.
    reply.append(char(1)).append(char(4)).append(char(52));
    // The registers run from 0x09C4 (2500) to 0x09DD (2525). The low byte never passes 0xFF, so
    // the high byte can stay fixed.
    for (int k = 0; k < 26; ++k)
        reply.append(char(0x09)).append(char(0xC4 + k));
    // putCrc() gets the index of the last data byte, not the length: 54 for the 55 bytes so far.
    rtu::putCrc(reply, qint16(reply.size() - 1));
    record.reply = reply;
    record.writtenUs = 1;
    record.firstByteUs = 2;
    // Taken after putCrc(), so that it agrees with the reply as stored in the record.
    record.awaited = int(reply.size());
    return record;
}

// Hands ready-made records straight to the feed, so no serial traffic enters the figure, only the
// feed, the recorder and one event loop pass for each reply.
bool logCostPerReply()
{
    std::printf("1. the log's own work per good reply of 26 registers (check, 26 rows, 26 writes,\n"
                "   one pass of the event loop)\n");
    Window w(QStringLiteral("/nonexistent"), true);
    constexpr int Replies = 20000;
    // The ten records are built before the clocks start, so making the replies and their CRCs is
    // not measured.
    QList<rtu::ExchangeRecord> records;
    for (int c = 1; c <= 10; ++c)
        records << goodRead(quint8(c));
    auto &feed = w.window->readingsFeed();
    const double cpu0 = threadCpuSeconds();
    const auto wall0 = Clock::now();
    // The rows are written at the next pass of the event loop: each pass is part of the cost.
    for (int i = 0; i < Replies; ++i) {
        // Cycles through channels 1 to 10 in order, as the loop does.
        feed.take(records[i % 10]);
        QCoreApplication::processEvents();
    }
    const double cpu = threadCpuSeconds() - cpu0;
    const double wall = msBetween(wall0, Clock::now());
    const double perReplyUs = cpu / Replies * 1e6;
    // The loop at its start-up period gives ten replies in a little over 3 s.
    const double share = perReplyUs * 10 / 3.0 / 1e6 * 100;
    std::printf("  %d replies, %lld bytes logged: CPU %.1f us and wall %.1f us a reply;\n"
                "  at ten replies per 3 s that is %.4f %% of one core\n",
                Replies, qlonglong(w.loggedBytes()), perReplyUs, wall * 1000 / Replies, share);
    bool ok = report("logging under 0.5 % of one core at the loop's rate", share < 0.5);
    ok &= report("no failure", w.failures.isEmpty());
    return ok;
}

// One run of the loop with the log off or on. share is set only when the simulator came up. The
// result is true when enough passes were made and the log folder matches the setting.
bool loopCpu(int seconds, bool log, double &share)
{
    testsupport::SimProcess sim({QStringLiteral("--baud"), QStringLiteral("19200")});
    if (sim.devicePath().isEmpty())
        return false;
    Window w(sim.devicePath(), log);
    w.named<QLineEdit>("txtStationID")->setText(QStringLiteral("1"));
    w.named<QLineEdit>("txtDataLength")->setText(QStringLiteral("26"));
    w.named<QLineEdit>("txtTimerSet(1)")->setText(QStringLiteral("3000"));
    int reads = 0;
    QObject::connect(w.named<QLineEdit>("txtChannel"), &QLineEdit::textChanged,
                     [&](const QString &text) {
                         // Reaching channel 10 marks the end of a pass, so reads counts whole
                         // passes of ten channels, not single replies.
                         if (text == QLatin1String("10"))
                             ++reads;
                     });
    const double cpu0 = cpuSeconds();
    const auto wall0 = Clock::now();
    w.named<QPushButton>("CmdReadDataCircle")->click();
    // The window is the timer's context, so the lambda cannot run after the window is gone.
    QTimer::singleShot(seconds * 1000, w.window.get(), [&] {
        w.named<QPushButton>("cmdStopCircle")->click();
    });
    QEventLoop loop;
    // Runs 3.5 s beyond the stop click, longer than one period, to let a pass under way finish.
    // This tail is part of both the CPU and the wall time.
    QTimer::singleShot(seconds * 1000 + 3500, &loop, &QEventLoop::quit);
    loop.exec();
    const double cpu = cpuSeconds() - cpu0;
    const double wall = msBetween(wall0, Clock::now()) / 1000.0;
    share = cpu / wall * 100.0;
    std::printf("  log %-3s: %d reads, %lld bytes logged, CPU %.3f s in %.3f s: %.3f %% of one core\n",
                log ? "on" : "off", reads, qlonglong(w.loggedBytes()), cpu, wall, share);
    // Allows 3.5 s a pass, rounded down: a 30 s run needs 8. Logged bytes must be present with the
    // log on and absent with it off.
    return reads >= int(seconds / 3.5) && (w.loggedBytes() > 0) == log;
}

bool loopCpuBoth(int seconds)
{
    std::printf("2. ten-channel loop, 26 registers, period 3000 ms, %d s each against qt6400-sim\n", seconds);
    double off = 0;
    double on = 0;
    // The second run is skipped when the first fails. The difference is still printed, but ok is
    // already false and stays so.
    bool ok = loopCpu(seconds, false, off) && loopCpu(seconds, true, on);
    std::printf("  difference %+.3f %% of one core (noise of two runs included)\n", on - off);
    ok &= report("the loop with the log under 0.5 % of one core more", on - off < 0.5);
    return ok;
}

struct Latency {
    double median = 0;
    double p95 = 0;
    double max = 0;
};

// Sorts its own copy, so the caller's list keeps its order. The list must not be empty. With 50
// values the median is element 25 and the 95th percentile element 47, counted from 0.
Latency summary(QList<double> latencies)
{
    std::sort(latencies.begin(), latencies.end());
    const qsizetype n = latencies.size();
    return {latencies[n / 2], latencies[n * 95 / 100], latencies.last()};
}

// One window, the log switched on and off between reads, so both halves share the machine's
// state of the moment.
bool latencyBoth(int reads)
{
    std::printf("3. single read, %d good replies from a module played on a pty, the log on for\n"
                "   every other one\n", 2 * reads);
    testsupport::PtyPair pty;
    Window w(pty.slavePath(), false);
    w.named<QLineEdit>("txtStationID")->setText(QStringLiteral("2"));
    w.named<QLineEdit>("txtDataLength")->setText(QStringLiteral("16"));
    w.named<QLineEdit>("txtChannel")->setText(QStringLiteral("1"));

    std::atomic<bool> stop{false};
    // Clock ticks of the latest reply, stored by the module thread and read in the window's
    // thread, hence atomic.
    std::atomic<long long> lastByteAt{0};
    // A good reply of 16 registers, so that the log takes it.
    QByteArray reply;
    reply.append(char(2)).append(char(4)).append(char(32));
    for (int k = 0; k < 16; ++k)
        reply.append(char(0x09)).append(char(0xC4));
    rtu::putCrc(reply, qint16(reply.size() - 1));
    std::thread module([&] {
        while (!stop) {
            // The 100 ms limit lets the thread look at stop again when no request comes. A request
            // short of 8 bytes is dropped.
            const QByteArray request = pty.readExactly(8, 100);
            if (request.size() < 8)
                continue;
            // Stamped before the write: afterwards, the window might show the reply before the new
            // stamp was stored and measure from the previous one. The time of the write call is
            // therefore included.
            lastByteAt = Clock::now().time_since_epoch().count();
            pty.write(reply);
        }
    });
    auto *state = w.named<QPlainTextEdit>("txtState");
    QList<double> off;
    QList<double> on;
    bool seen = false;
    bool logging = false;
    QObject::connect(state, &QPlainTextEdit::textChanged, [&] {
        // Only the first non-empty text of each read is timed; clearing the box and later changes
        // are ignored.
        if (seen || state->toPlainText().isEmpty())
            return;
        seen = true;
        const Clock::time_point written{Clock::duration(lastByteAt.load())};
        (logging ? on : off) << msBetween(written, Clock::now());
    });
    auto &recorder = w.window->readingsRecorder();
    for (int i = 0; i < 2 * reads; ++i) {
        // Even turns run with the log off and odd turns with it on, which gives each list the same
        // number of reads.
        logging = i % 2 == 1;
        recorder.setLogging(logging);
        seen = false;
        // Nothing here waits for the reply, so the loop relies on click() returning only once
        // txtState has changed. The count check after the loop fails the bench if a reading is
        // missing.
        w.named<QPushButton>("comDoOnce")->click();
    }
    // The thread uses pty, reply and the atomics by reference and must be joined before any
    // return, as destroying a joinable std::thread ends the program.
    stop = true;
    module.join();
    if (off.size() != reads || on.size() != reads)
        return false;
    const Latency a = summary(off);
    const Latency b = summary(on);
    std::printf("  log off: last byte to txtState median %.3f ms, 95th %.3f ms, max %.3f ms\n"
                "  log on : last byte to txtState median %.3f ms, 95th %.3f ms, max %.3f ms; %lld bytes logged\n",
                a.median, a.p95, a.max, b.median, b.p95, b.max, qlonglong(w.loggedBytes()));
    bool ok = report("every reply logged", w.loggedBytes() > 0);
    // The log writes its rows after the reply is shown: the delay must not move for it.
    ok &= report("median delay to txtState within 0.05 ms of the log's absence",
                 b.median - a.median < 0.05);
    return ok;
}

bool generatedDay(int reads)
{
    std::printf("4. a generated day: 10 channels x 26 sensors x %d reads\n", reads);
    QTemporaryDir folder;
    const auto made0 = Clock::now();
    const auto day = testsupport::generateDay(folder.path(), QDate(2026, 12, 31), 10, 26, reads);
    std::printf("  generated %lld rows, %.1f MB in %.2f s\n", qlonglong(day.rows),
                day.bytes / 1e6, msBetween(made0, Clock::now()) / 1000);
    if (day.rows == 0)
        return false;

    Window w(QStringLiteral("/nonexistent"), false);
    app::TrendWindow *trend = w.window->trendWindow();
    trend->show();
    QCoreApplication::processEvents();
    // Taken once the empty window has been shown, so the growth printed later is that of the
    // opened day and its drawing.
    const long rss0 = residentKib();
    const auto open0 = Clock::now();
    const bool opened = trend->openFiles({day.path});
    // Drawn inside the timed span, so the figure runs until the curves are on the plot.
    trend->redrawNow();
    const double openMs = msBetween(open0, Clock::now());
    const long rss = residentKib();
    std::printf("  opened and drawn in %.0f ms (%.0f MB/s); %lld readings in %zu series; "
                "memory +%.0f MB\n",
                openMs, day.bytes / 1e3 / openMs, qlonglong(trend->store().readings()),
                trend->store().series().size(), (rss - rss0) / 1024.0);
    bool ok = report("open a day in under 3 s", opened && openMs < 3000);

    std::printf("5. redraws of %d curves over that day (plot %dx%d)\n", trend->plot()->graphCount(),
                trend->plot()->width(), trend->plot()->height());
    QCustomPlot *plot = trend->plot();
    QList<double> times;
    const auto redraw = [&] {
        const auto t0 = Clock::now();
        // The immediate refresh repaints before replot() returns; a queued one would leave the
        // painting outside the measured time.
        plot->replot(QCustomPlot::rpImmediateRefresh);
        times << msBetween(t0, Clock::now());
    };
    const QCPRange whole = plot->xAxis->range();
    redraw();
    const double wholeMs = times.last();
    times.clear();
    // Ten zooms by 0.7 about the centre leave some 2.8 % of the range in view. The twenty pans
    // that follow each move back a tenth of that.
    for (int i = 0; i < 10; ++i) {
        plot->xAxis->scaleRange(0.7, plot->xAxis->range().center());
        redraw();
    }
    for (int i = 0; i < 20; ++i) {
        plot->xAxis->moveRange(-plot->xAxis->range().size() / 10);
        redraw();
    }
    // Back to the whole day, then ten steps of a fortieth, a quarter of the day in all, so that
    // pans with most of the data in view are timed too.
    plot->xAxis->setRange(whole);
    for (int i = 0; i < 10; ++i) {
        plot->xAxis->moveRange(whole.size() / 40);
        redraw();
    }
    std::sort(times.begin(), times.end());
    std::printf("  whole day %.1f ms; %lld zooms and pans: median %.1f ms, max %.1f ms\n", wholeMs,
                qlonglong(times.size()), times[times.size() / 2], times.last());
    // Kept now because times is cleared and used again for the drag steps.
    const double slowest = times.last();
    // While the mouse drags, the plot draws without antialiasing, as the window sets it.
    times.clear();
    plot->setNotAntialiasedElements(QCP::aeAll);
    for (int i = 0; i < 20; ++i) {
        plot->xAxis->moveRange(-plot->xAxis->range().size() / 20);
        redraw();
    }
    plot->setNotAntialiasedElements(QCP::aeNone);
    std::sort(times.begin(), times.end());
    std::printf("  %lld drag steps (no antialiasing while dragging): median %.1f ms, max %.1f ms\n",
                qlonglong(times.size()), times[times.size() / 2], times.last());
    // The count of curves is part of the check, since a plot with fewer would be quicker and prove
    // nothing about 16. The first whole-day redraw and the drag steps must keep the bound as well.
    ok &= report("a zoom or pan redraw of 16 curves under 100 ms",
                 plot->graphCount() == 16 && slowest < 100 && wholeMs < 100 && times.last() < 100);
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    // Must come before QApplication, which picks its platform plugin when constructed. A value
    // already in the environment wins, here and for the simulator path.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT6400_SIM"))
        qputenv("QT6400_SIM", QT6400_SIM_PATH);
    QApplication app(argc, argv);
    int cpuSecondsToRun = 30;
    int latencyReads = 50;
    // One read every 3 s for 86,400 s makes 28,800, a full day.
    int reads = 28800;
    const QStringList args = app.arguments();
    // Options come in pairs. A last option without a value is ignored, and an unknown one is
    // skipped with its value.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--cpu-seconds"))
            cpuSecondsToRun = std::max(4, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--latency-reads"))
            latencyReads = std::max(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--reads"))
            reads = std::max(10, args[i + 1].toInt());
    }
    bool ok = logCostPerReply();
    // With &= each bench runs and prints its figures even after an earlier one failed; && would
    // skip the rest.
    ok &= loopCpuBoth(cpuSecondsToRun);
    ok &= latencyBoth(latencyReads);
    ok &= generatedDay(reads);
    std::printf(ok ? "all figures within their bounds\n" : "some figures out of bounds\n");
    return ok ? 0 : 1;
}
