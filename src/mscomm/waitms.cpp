// SPDX-License-Identifier: GPL-3.0-or-later
#include "mscomm/waitms.h"

#include "wire/quitting.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace rtu {

namespace {

quint32 systemTicks()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return quint32(clock.elapsed());
}

TickCounter &counter()
{
    static TickCounter current;
    return current;
}

} // namespace

quint32 tickCount()
{
    return counter() ? counter()() : systemTicks();
}

void setTickCounter(TickCounter fn)
{
    counter() = std::move(fn);
}

bool WaitMs(qint32 ms)
{
    if (ms <= 0) {
        // Even a wait of no time lets what is pending run once, as every pass of a longer one does.
        if (!isQuitting())
            QCoreApplication::processEvents();
        return !isQuitting();
    }
    const quint32 t0 = tickCount();
    // One precise single-shot timer wakes the blocking event processing when the time is up;
    // any other event (a reply, a click) wakes it earlier and is handled on the way.
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    QObject::connect(&wake, &QTimer::timeout, [] {});
    while (!isQuitting()) {
        // Unsigned subtraction is taken modulo 2^32, so a wrap of the counter gives the true
        // elapsed time.
        const quint32 elapsed = tickCount() - t0;
        if (elapsed >= quint32(ms))
            return true;
        if (!wake.isActive())
            wake.start(int(quint32(ms) - elapsed));
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return false;
}

} // namespace rtu
