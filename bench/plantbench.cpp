// SPDX-License-Identifier: GPL-3.0-or-later
// A plant's broker cluster at scale: pollers (qt6400d) on paced qt6400-sim lines of three
// modules each (10 channels x 16 sensors, interval 0, QoS 1), each publishing to a mosquitto of
// its own bridged (topic qt6400/# out 1, cleansession false) to a central mosquitto, where two
// consumers (mosquitto_sub, sessions of their own) share the readings on
// $share/historian/qt6400/#. The central broker is stopped for a while and started again:
//  1. readings a second end to end (at the consumers) before the outage, and each consumer's share;
//  2. after the restart: how long until the consumers are within a second of the lines again;
//  3. over the whole run, against the pollers' readings logs: lost, QoS 1 duplicates, out of
//     order per sensor.
// Usage: plantbench [--pollers N] [--lines N] [--seconds S] [--outage S] [--ungated] [--help]

#include "benchcommon.h"
#include "plant.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTest>

#include <cstdio>

namespace {

void usage()
{
    std::printf("Usage: plantbench [--pollers N] [--lines N] [--seconds S] [--outage S] [--ungated]\n"
                "  --pollers N   qt6400d processes, each with a mosquitto of its own (default 2)\n"
                "  --lines N     paced lines of three modules a poller (default 24)\n"
                "  --seconds S   the steady run before the outage, and after the catch-up (default 20)\n"
                "  --outage S    how long the central broker is away (default 20)\n"
                "  --ungated     the bridges come back as soon as the central broker does, before the\n"
                "                consumers have subscribed again (what Mosquitto then loses)\n");
}

struct Settings {
    int pollers = 2;
    int lines = 24;
    int seconds = 20;
    int outage = 20;
    bool gated = true;
};

// False for --help or a word it does not know.
bool parse(const QStringList &args, Settings &s)
{
    for (int i = 1; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == QLatin1String("--ungated")) {
            s.gated = false;
            continue;
        }
        const bool valued = i + 1 < args.size();
        if (valued && a == QLatin1String("--pollers"))
            s.pollers = args[++i].toInt();
        else if (valued && a == QLatin1String("--lines"))
            s.lines = args[++i].toInt();
        else if (valued && a == QLatin1String("--seconds"))
            s.seconds = args[++i].toInt();
        else if (valued && a == QLatin1String("--outage"))
            s.outage = args[++i].toInt();
        else
            return false;
    }
    return s.pollers > 0 && s.lines > 0 && s.seconds > 0 && s.outage >= 0;
}

qint64 highestLag(testsupport::Plant &plant)
{
    qint64 lag = 0;
    for (int c = 0; c < plant.consumers(); ++c)
        lag = std::max(lag, plant.consumer(c).lagMs());
    return lag;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    Settings s;
    if (!parse(app.arguments(), s)) {
        usage();
        return app.arguments().contains(QStringLiteral("--help")) ? 0 : 2;
    }
    qputenv("QT6400_SIM", QT6400_SIM_PATH);
    qputenv("QT6400D", QT6400D_PATH);

    testsupport::PlantOptions options;
    options.pollers = s.pollers;
    options.linesPerPoller = s.lines;
    options.modulesPerLine = 3;
    options.channels = QStringLiteral("1-10");
    options.intervalMs = 0;
    options.gated = s.gated;
    testsupport::Plant plant(options);
    QString why;
    if (!plant.start(&why)) {
        std::fprintf(stderr, "plantbench: %s\n", qPrintable(why));
        return 2;
    }
    std::printf("plant: %d pollers x %d paced lines x 3 modules x 10 channels x 16 sensors, 19200 baud, "
                "interval 0, QoS 1; a mosquitto a poller bridged to a central one, 2 consumers on "
                "$share/historian/qt6400/#; central away %d s%s\n",
                s.pollers, s.lines, s.outage, s.gated ? "" : ", bridges ungated");
    QTest::qWait(3000);

    const qint64 before = plant.readings();
    std::vector<qint64> shares;
    for (int c = 0; c < plant.consumers(); ++c)
        shares.push_back(plant.consumer(c).readings());
    QElapsedTimer clock;
    clock.start();
    QTest::qWait(s.seconds * 1000);
    const double elapsed = double(clock.elapsed()) / 1000.0;
    const double rate = double(plant.readings() - before) / elapsed;
    std::printf("end to end before the outage: %.0f readings/s (%.0f a line), lag %lld ms;", rate,
                rate / (s.pollers * s.lines), (long long)highestLag(plant));
    for (int c = 0; c < plant.consumers(); ++c)
        std::printf(" consumer %d %.0f/s", c + 1, double(plant.consumer(c).readings() - shares[size_t(c)]) / elapsed);
    std::printf("\n");

    plant.stopCentral();
    QTest::qWait(s.outage * 1000);
    if (!plant.startCentral(&why)) {
        std::fprintf(stderr, "plantbench: %s\n", qPrintable(why));
        return 2;
    }
    clock.restart();
    // Caught up: at every consumer a reading since the restart, the newest less than a second old.
    std::vector<qint64> atRestart;
    for (int c = 0; c < plant.consumers(); ++c)
        atRestart.push_back(plant.consumer(c).readings());
    const bool caughtUp = QTest::qWaitFor([&] {
        for (int c = 0; c < plant.consumers(); ++c) {
            if (plant.consumer(c).readings() == atRestart[size_t(c)])
                return false;
        }
        return highestLag(plant) < 1000;
    }, 600000);
    const double catchUp = double(clock.elapsed()) / 1000.0;
    std::printf("after the restart: %s in %.1f s (the backlog of %d s at %.0f readings/s)\n",
                caughtUp ? "within a second of the lines" : "still behind", catchUp, s.outage, rate);
    QTest::qWait(s.seconds * 1000);

    plant.stopLines();
    const testsupport::PlantTally t = plant.settle(15000);
    std::printf("over the run: %lld readings logged, %lld delivered, lost %lld, duplicates %lld (QoS 1 "
                "resends), out of order %lld, unknown %lld\n",
                (long long)t.logged, (long long)t.delivered, (long long)t.lost, (long long)t.duplicates,
                (long long)t.outOfOrder, (long long)t.unknown);
    if (!t.firstFault.isEmpty())
        std::printf("  first fault: %s\n", qPrintable(t.firstFault));
    bool ok = bench::report("every logged reading delivered once or more", t.lost == 0 && t.unknown == 0);
    ok &= bench::report("in order per sensor", t.outOfOrder == 0);
    ok &= bench::report("caught up after the outage", caughtUp);
    return ok ? 0 : 1;
}
