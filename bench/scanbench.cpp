// SPDX-License-Identifier: GPL-3.0-or-later
// Timing of the bus scan when nothing answers: qt6400-sim listens at 9600 baud and ignores what
// comes at 19200, so every probe of a scan at 19200 runs its whole wait. Prints the time of the
// scan, per probe, and against the goal of 30 s for addresses 1 to 249 at one rate.
// Usage: scanbench [--last N] (addresses 1 to N, default 249)

#include "exchange/busscan.h"
#include "mscomm/linkstate.h"
#include "mscomm/road.h"
#include "mscomm/serialcomm.h"
#include "programdir.h"
#include "simprocess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <cstring>
#include <cstdlib>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    int last = rtu::BusScan::MaxAddress;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--last") == 0)
            last = std::atoi(argv[i + 1]);
    }
    qputenv("QT6400_SIM", QT6400_SIM_PATH);
    testsupport::SimProcess sim({QStringLiteral("--baud"), QStringLiteral("9600")});
    if (sim.devicePath().isEmpty()) {
        std::fprintf(stderr, "qt6400-sim did not start\n");
        return 1;
    }
    testsupport::ProgramDir dir;
    dir.writeDefaults(1, sim.devicePath(), 19200);
    rtu::SerialComm port;
    rtu::LinkState state;
    rtu::Road road(port, state);
    rtu::BusScan scan(road.engine(), port.port());
    port.setProgramDir(dir.path());
    port.setCommPort(1);
    port.setSettings(QStringLiteral("19200,N,8,1"));
    port.setPortOpen(true);
    if (!port.portOpen()) {
        std::fprintf(stderr, "%s\n", qPrintable(port.lastOpenError()));
        return 1;
    }

    rtu::ScanPlan plan;
    plan.first = 1;
    plan.last = last;
    plan.bauds = {19200};
    int hits = -1;
    QObject::connect(&scan, &rtu::BusScan::finished, &application, [&](rtu::ScanEnd, int found) {
        hits = found;
        QCoreApplication::quit();
    });
    QElapsedTimer took;
    took.start();
    if (!scan.start(plan))
        return 1;
    QCoreApplication::exec();
    const double ms = double(took.elapsed());
    const int probes = plan.count();
    std::printf("scan of addresses 1-%d at 19200, nothing answering: %.1f s, %.1f ms per probe, %d answers\n",
                last, ms / 1000.0, ms / probes, hits);
    std::printf("addresses 1-249 at that pace: %.1f s (goal: under 30 s; wait 100 ms + 4.2 ms request)\n",
                ms / probes * 249 / 1000.0);
    return 0;
}
