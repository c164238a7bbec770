// SPDX-License-Identifier: GPL-3.0-or-later
// Pollers scaled out through a broker cluster: two qt6400d on two paced lines each, each
// publishing to a mosquitto of its own bridged to a central mosquitto, where two consumers
// share the readings with $share/historian/qt6400/#. The central broker goes away and comes
// back; every reading of the pollers' logs reaches one consumer, in order per sensor.
#include "plant.h"

#include <QTest>

using testsupport::Plant;
using testsupport::PlantTally;

namespace {

constexpr int OutageMs = 5000;

QString described(const PlantTally &t)
{
    return QStringLiteral("logged %1, delivered %2, lost %3, duplicates %4, out of order %5, unknown %6, "
                          "consumers %7 + %8; %9")
        .arg(t.logged).arg(t.delivered).arg(t.lost).arg(t.duplicates).arg(t.outOfOrder).arg(t.unknown)
        .arg(t.perConsumer.size() > 0 ? t.perConsumer[0] : 0).arg(t.perConsumer.size() > 1 ? t.perConsumer[1] : 0)
        .arg(t.firstFault);
}

} // namespace

class tst_ScaleOut : public QObject {
    Q_OBJECT

private slots:
    void everyReadingOnceAcrossTheCentralOutage();
};

void tst_ScaleOut::everyReadingOnceAcrossTheCentralOutage()
{
    Plant plant;
    QString why;
    QVERIFY2(plant.start(&why), qPrintable(why));
    QVERIFY2(QTest::qWaitFor([&plant] { return plant.readings() > 200; }, 15000), "no readings at the consumers");
    QTest::qWait(2000);

    // SIGTERM: the central broker saves the consumers' sessions and what waits for them.
    plant.stopCentral();
    QTest::qWait(500); // what the consumers had read before it went
    const qint64 before = plant.readings();
    QTest::qWait(OutageMs);
    QCOMPARE(plant.readings(), before);
    QVERIFY2(plant.startCentral(&why), qPrintable(why));
    // The pollers' brokers held what came meanwhile; new readings follow it.
    QVERIFY2(QTest::qWaitFor([&] { return plant.readings() > before + 200; }, 20000),
             "nothing after the central broker came back");
    QTest::qWait(3000);

    plant.stopLines();
    const PlantTally t = plant.settle(8000);
    qInfo("%s", qPrintable(described(t)));
    QVERIFY2(t.logged > 1000, qPrintable(described(t)));
    QVERIFY2(t.lost == 0 && t.unknown == 0 && t.outOfOrder == 0, qPrintable(described(t)));
    QCOMPARE(t.delivered, t.logged);
    // The shared subscription spreads the readings: each consumer has a good part of them.
    for (qint64 share : t.perConsumer)
        QVERIFY2(share > t.logged / 5, qPrintable(described(t)));
}

QTEST_GUILESS_MAIN(tst_ScaleOut)
#include "tst_scaleout.moc"
