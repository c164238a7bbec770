// SPDX-License-Identifier: GPL-3.0-or-later
// What the traffic monitor costs a real main window, with the monitor closed and open:
//  1. the ten 300 ms waits of a ten-channel read against qt6400-sim: how late each ends;
//  2. the ten-channel loop (period 3000 ms) against qt6400-sim: CPU time of this process,
//     closed and open in turns;
//  3. the single read against a module played by a second thread on a pty: time from the
//     reply's last byte written to the line until txtState shows it;
//  4. the monitor holding 10,000 rows: a repaint of the rows in sight, and one append.
// Usage: monitorbench [--cpu-seconds N] [--latency-reads N] [--part N]
// --part runs one of the four alone, as a profiler wants it.

#include "app/mainwindow.h"
#include "monitor/monitorwindow.h"
#include "modbus/framecodec.h"
#include "mscomm/road.h"
#include "ptypair.h"
#include "simprocess.h"

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QFontDatabase>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include "benchcommon.h"
#include "benchwindow.h"
#include "cputime.h"

#include <memory>
#include <thread>

#include <sys/resource.h>

namespace {

using bench::Clock;
using bench::msBetween;

using testsupport::cpuSeconds;

struct Figures {
    double median = 0, p95 = 0, max = 0;
};

Figures figuresOf(QList<double> values)
{
    std::sort(values.begin(), values.end());
    if (values.isEmpty())
        return {};
    return {values[values.size() / 2], values[std::min<qsizetype>(values.size() - 1, values.size() * 95 / 100)],
            values.last()};
}

struct Window : bench::BenchWindow {
    using BenchWindow::BenchWindow;
    void monitor(bool open)
    {
        if (open)
            window->findChild<QAction *>(QStringLiteral("actMonitor"))->trigger();
        else if (window->monitor())
            window->monitor()->close();
    }
};

const char *state(bool open)
{
    return open ? "open  " : "closed";
}

bool report(const char *what, bool ok)
{
    return bench::report(what, ok, 66);
}

void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// How late each wait of one ten-channel read ends: from the request shown in txtCommand to its
// reply in txtState, less the 300 ms.
QList<double> waitLateness(Window &w)
{
    QList<Clock::time_point> sent;
    QList<Clock::time_point> decoded;
    auto *command = w.named<QLineEdit>("txtCommand");
    auto *stateBox = w.named<QPlainTextEdit>("txtState");
    const auto c1 = QObject::connect(command, &QLineEdit::textChanged, [&](const QString &text) {
        if (!text.isEmpty())
            sent << Clock::now();
    });
    const auto c2 = QObject::connect(stateBox, &QPlainTextEdit::textChanged, [&] {
        if (!stateBox->toPlainText().isEmpty())
            decoded << Clock::now();
    });
    w.named<QPushButton>("cmdOnceDo1")->click();
    QObject::disconnect(c1);
    QObject::disconnect(c2);
    QList<double> late;
    for (int c = 0; c < std::min(sent.size(), decoded.size()); ++c)
        late << msBetween(sent[c], decoded[c]) - 300.0;
    return late;
}

bool tenChannelWaits(int rounds)
{
    std::printf("1. ten-channel read against qt6400-sim, %d reads each: lateness of the 300 ms waits\n",
                rounds);
    testsupport::SimProcess sim({QStringLiteral("--baud"), QStringLiteral("19200")});
    if (sim.devicePath().isEmpty()) {
        std::printf("  qt6400-sim did not start: %s\n", qPrintable(sim.errorOutput()));
        return false;
    }
    Window w(sim.devicePath());
    QList<double> late[2];
    for (int round = 0; round < 2 * rounds; ++round) {
        const bool open = round % 2;
        w.monitor(open);
        late[open] << waitLateness(w);
    }
    bool ok = true;
    for (bool open : {false, true}) {
        const Figures f = figuresOf(late[open]);
        const double earliest = *std::min_element(late[open].begin(), late[open].end());
        std::printf("  monitor %s: %lld waits, lateness median %+.3f ms, 95th %+.3f ms, max %+.3f ms, "
                    "earliest %+.3f ms\n",
                    state(open), qlonglong(late[open].size()), f.median, f.p95, f.max, earliest);
        ok &= late[open].size() == 10 * rounds;
    }
    // The wait counts whole milliseconds of the tick counter and the reply is decoded after it,
    // so even without the monitor a wait is seen to end a millisecond or two after its due
    // time: what the monitor may add is held against that.
    const Figures closed = figuresOf(late[0]);
    const Figures open = figuresOf(late[1]);
    std::printf("  open - closed: median %+.3f ms, 95th %+.3f ms, max %+.3f ms\n", open.median - closed.median,
                open.p95 - closed.p95, open.max - closed.max);
    ok &= report("with the monitor open the waits end within 1 ms of where they end without",
                 open.median - closed.median < 1.0 && open.p95 - closed.p95 < 1.0 && open.max - closed.max < 1.0);
    return ok;
}

bool loopCpu(int seconds)
{
    std::printf("2. ten-channel loop, period 3000 ms, against qt6400-sim: %d s closed and %d s open "
                "in turns of %d s\n", seconds / 2, seconds / 2, seconds / 4);
    testsupport::SimProcess sim({QStringLiteral("--baud"), QStringLiteral("19200")});
    if (sim.devicePath().isEmpty())
        return false;
    Window w(sim.devicePath());
    w.named<QLineEdit>("txtTimerSet(1)")->setText(QStringLiteral("3000"));
    // Made and drawn once before: what is measured is the monitor watching, not its making.
    w.monitor(true);
    runFor(500);
    w.monitor(false);
    double cpu[2] = {0, 0};
    double wall[2] = {0, 0};
    // The loop's tick runs its reads one after the other without returning, so the turns are
    // ended by timers that fire inside its waits: closed, open, open, closed, no order favoured.
    const bool turns[4] = {false, true, true, false};
    const int turnMs = seconds * 1000 / 4;
    double cpu0 = cpuSeconds();
    auto wall0 = Clock::now();
    QEventLoop loop;
    for (int turn = 1; turn <= 4; ++turn) {
        QTimer::singleShot(turn * turnMs, w.window.get(), [&, turn] {
            const bool was = turns[turn - 1];
            cpu[was] += cpuSeconds() - cpu0;
            wall[was] += msBetween(wall0, Clock::now()) / 1000.0;
            if (turn < 4) {
                w.monitor(turns[turn]);
            } else {
                w.named<QPushButton>("cmdStopCircle")->click();
                QTimer::singleShot(3500, &loop, &QEventLoop::quit);
            }
            cpu0 = cpuSeconds();
            wall0 = Clock::now();
        });
    }
    w.monitor(turns[0]);
    w.named<QPushButton>("CmdReadDataCircle")->click();
    loop.exec();
    double share[2];
    for (bool open : {false, true}) {
        share[open] = cpu[open] / wall[open] * 100.0;
        std::printf("  monitor %s: CPU %.3f s in %.3f s: %.3f %% of one core\n", state(open),
                    cpu[open], wall[open], share[open]);
    }
    const int rows = w.window->monitor() ? w.window->monitor()->model().heldRows() : 0;
    std::printf("  extra with the monitor open: %+.3f %% of one core (%d rows shown)\n",
                share[1] - share[0], rows);
    return report("monitor open costs under 1 % of one core more", share[1] - share[0] < 1.0);
}

bool singleReadLatency(int reads)
{
    std::printf("3. single read, %d replies each from a module played on a pty by a second thread\n",
                reads);
    testsupport::PtyPair pty;
    Window w(pty.slavePath());
    w.named<QLineEdit>("txtStationID")->setText(QStringLiteral("2"));
    w.named<QLineEdit>("txtDataLength")->setText(QStringLiteral("16"));
    w.named<QLineEdit>("txtChannel")->setText(QStringLiteral("1"));

    std::atomic<bool> stop{false};
    std::atomic<long long> lastByteAt{0};
    // 16 registers: address, function, count, 32 data bytes, CRC.
    QByteArray reply(37, '\x11');
    reply[0] = 2;
    reply[1] = 4;
    reply[2] = 32;
    std::thread module([&] {
        while (!stop) {
            const QByteArray request = pty.readExactly(8, 100);
            if (request.size() < 8)
                continue;
            lastByteAt = Clock::now().time_since_epoch().count();
            pty.write(reply);
        }
    });

    auto *stateBox = w.named<QPlainTextEdit>("txtState");
    QList<double> latencies[2];
    bool seen = false;
    bool open = false;
    QObject::connect(stateBox, &QPlainTextEdit::textChanged, [&] {
        if (seen || stateBox->toPlainText().isEmpty())
            return;
        seen = true;
        const Clock::time_point written{Clock::duration(lastByteAt.load())};
        latencies[open] << msBetween(written, Clock::now());
    });
    for (int i = 0; i < 2 * reads; ++i) {
        const bool nowOpen = (i / 10) % 2; // ten reads closed, ten open, and so on
        if (i == 0 || nowOpen != open) {
            open = nowOpen;
            w.monitor(open);
            // Showing a window draws it whole once; that is not a reply's way to the window.
            runFor(300);
        }
        seen = false;
        w.named<QPushButton>("comDoOnce")->click();
        // The road holds the next request until the line is free.
        runFor(20);
    }
    stop = true;
    module.join();

    Figures f[2];
    for (bool o : {false, true}) {
        f[o] = figuresOf(latencies[o]);
        std::printf("  monitor %s: %lld replies, last byte to txtState median %.3f ms, 95th %.3f ms, "
                    "max %.3f ms\n", state(o), qlonglong(latencies[o].size()), f[o].median, f[o].p95, f[o].max);
    }
    std::printf("  difference open - closed: median %+.3f ms, 95th %+.3f ms\n", f[1].median - f[0].median,
                f[1].p95 - f[0].p95);
    bool ok = latencies[0].size() == reads && latencies[1].size() == reads;
    ok &= report("reply reaches txtState within 1 ms of the figure without (median, 95th)",
                 f[1].median - f[0].median < 1.0 && f[1].p95 - f[0].p95 < 1.0);
    return ok;
}

rtu::ExchangeRecord channelReply(int channel, qint64 us)
{
    rtu::ExchangeRecord r;
    r.kind = rtu::RequestKind::ChannelRead;
    r.port = 1;
    r.device = QStringLiteral("/dev/pts/3");
    r.request = QByteArray::fromHex("010401010010");
    r.request[2] = char(channel);
    r.reply = QByteArray::fromHex("010420") + QByteArray::fromHex("09C5").repeated(16);
    rtu::putCrc(r.reply, qint16(r.reply.size() - 1));
    r.awaited = 37;
    r.writtenUs = us;
    r.firstByteUs = r.lastByteUs = r.closedUs = us + 20000;
    rtu::judgeReply(r);
    return r;
}

bool tenThousandRows(int samples)
{
    std::printf("4. the monitor holding 10,000 rows, %d samples each\n", samples);
    testsupport::PtyPair pty;
    Window w(pty.slavePath());
    w.monitor(true);
    app::MonitorWindow *m = w.window->monitor();
    m->resize(1200, 700);
    app::TrafficModel &model = m->model();
    for (int i = 0; i < app::TrafficModel::MaxRows; ++i)
        model.addClosed(channelReply(i % 10 + 1, qint64(i) * 300000));
    model.flush();
    QCoreApplication::processEvents();
    auto *table = m->findChild<QTableView *>(QStringLiteral("lstTraffic"));
    QList<double> repaints;
    QList<double> appends;
    for (int i = 0; i < samples; ++i) {
        auto t0 = Clock::now();
        table->viewport()->repaint();
        repaints << msBetween(t0, Clock::now());
        t0 = Clock::now();
        model.addClosed(channelReply(i % 10 + 1, qint64(i + app::TrafficModel::MaxRows) * 300000));
        model.flush();
        // The view's own bookkeeping of the new row and the dropped oldest one.
        QCoreApplication::sendPostedEvents();
        appends << msBetween(t0, Clock::now());
    }
    const Figures r = figuresOf(repaints);
    const Figures a = figuresOf(appends);
    std::printf("  %d rows held, %d in sight\n", model.heldRows(),
                table->rowAt(table->viewport()->height() - 1) - table->rowAt(0) + 1);
    std::printf("  repaint of the rows in sight: median %.3f ms, 95th %.3f ms, max %.3f ms\n", r.median, r.p95, r.max);
    std::printf("  append of one row (oldest dropped): median %.3f ms, 95th %.3f ms, max %.3f ms\n",
                a.median, a.p95, a.max);
    bool ok = report("repaint under 16 ms", r.max < 16.0);
    // The maximum also holds whatever preempted this process once; the 95th percentile does not.
    ok &= report("append under 1 ms (95th percentile)", a.p95 < 1.0);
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
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (QFontDatabase::families().contains(QStringLiteral("Noto Sans CJK SC")))
        QApplication::setFont(QFont(QStringLiteral("Noto Sans CJK SC"), 9));
    int cpuSecondsToRun = 60;
    int latencyReads = 50;
    int part = 0;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--cpu-seconds"))
            cpuSecondsToRun = std::max(8, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--latency-reads"))
            latencyReads = std::max(10, args[i + 1].toInt() / 10 * 10);
        else if (args[i] == QLatin1String("--part"))
            part = args[i + 1].toInt();
    }

    const auto runs = [part](int n) { return part == 0 || part == n; };
    bool ok = true;
    if (runs(1))
        ok &= tenChannelWaits(3);
    if (runs(2))
        ok &= loopCpu(cpuSecondsToRun);
    if (runs(3))
        ok &= singleReadLatency(latencyReads);
    if (runs(4))
        ok &= tenThousandRows(100);
    std::printf(ok ? "all figures within their bounds\n" : "some figures out of bounds\n");
    return ok ? 0 : 1;
}
