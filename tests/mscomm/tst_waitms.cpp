// SPDX-License-Identifier: GPL-3.0-or-later
// The event-pumping wait on the 32-bit millisecond tick counter.
#include "cputime.h"
#include "mscomm/waitms.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

using testsupport::cpuSeconds;

class TestWaitMs : public QObject {
    Q_OBJECT
private slots:
    void cleanup()
    {
        rtu::setTickCounter({});
        rtu::setQuitting(false);
    }

    void acrossTheWrap_data()
    {
        QTest::addColumn<quint32>("start");
        QTest::newRow("50 ms before the wrap") << quint32(0xFFFFFFFFu - 50);
        QTest::newRow("1 ms before the wrap") << quint32(0xFFFFFFFFu);
        QTest::newRow("far from the wrap") << quint32(1000);
    }
    void acrossTheWrap()
    {
        QFETCH(quint32, start);
        // The counter runs with real time but starts where the row says, so a 200 ms wait
        // crosses 0xFFFFFFFF -> 0.
        QElapsedTimer real;
        real.start();
        rtu::setTickCounter([&real, start] { return quint32(start + quint32(real.elapsed())); });
        const double cpuBefore = cpuSeconds();
        QVERIFY(rtu::WaitMs(200));
        const qint64 took = real.elapsed();
        QVERIFY2(took >= 200, qPrintable(QString::number(took)));
        QVERIFY2(took < 1500, qPrintable(QString::number(took)));
        // Blocking in the event loop, not spinning.
        QVERIFY(cpuSeconds() - cpuBefore < 0.1);
    }

    void processesEventsWhileWaiting()
    {
        int ticks = 0;
        QTimer timer;
        connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
        timer.start(10);
        bool singleShot = false;
        QTimer::singleShot(50, [&singleShot] { singleShot = true; });
        QVERIFY(rtu::WaitMs(200));
        QVERIFY(singleShot);
        QVERIFY2(ticks >= 5, qPrintable(QString::number(ticks)));
    }

    void zeroAndNegativeReturnAtOnce()
    {
        QElapsedTimer real;
        real.start();
        QVERIFY(rtu::WaitMs(0));
        QVERIFY(rtu::WaitMs(-5));
        QVERIFY(real.elapsed() < 50);
    }

    void noTimeStillRunsWhatIsPending_data()
    {
        QTest::addColumn<int>("ms");
        QTest::newRow("0 ms") << 0;
        QTest::newRow("-5 ms") << -5;
    }
    void noTimeStillRunsWhatIsPending()
    {
        QFETCH(int, ms);
        bool ran = false;
        QTimer::singleShot(0, [&ran] { ran = true; });
        QVERIFY(rtu::WaitMs(ms));
        QVERIFY(ran);
    }

    void quittingEndsTheWait()
    {
        QElapsedTimer real;
        real.start();
        rtu::setQuitting(true);
        QVERIFY(!rtu::WaitMs(5000));
        QVERIFY(real.elapsed() < 100);
    }

    void quittingDuringTheWait()
    {
        QElapsedTimer real;
        real.start();
        QTimer::singleShot(50, [] { rtu::setQuitting(true); });
        QVERIFY(!rtu::WaitMs(5000));
        QVERIFY2(real.elapsed() < 1000, qPrintable(QString::number(real.elapsed())));
    }

    void nestedWaits()
    {
        // A handler that waits inside another wait: both return, the inner one first.
        QElapsedTimer real;
        real.start();
        qint64 innerDone = -1;
        // A coarse timer may fire 5 % early, and whole ticks may make the inner wait end up to
        // one millisecond early in real time.
        QTimer::singleShot(20, Qt::PreciseTimer, [&] {
            rtu::WaitMs(100);
            innerDone = real.elapsed();
        });
        QVERIFY(rtu::WaitMs(50));
        QVERIFY2(innerDone >= 119, qPrintable(QString::number(innerDone)));
        QVERIFY(real.elapsed() >= innerDone);
    }
};

QTEST_GUILESS_MAIN(TestWaitMs)
#include "tst_waitms.moc"
