// SPDX-License-Identifier: GPL-3.0-or-later
// The command-line tool's writer of the InfluxDB line protocol, read back by an independent
// reader: escapes, integer and float fields, nanosecond times.
#include "lineprotocol.h"
#include "output.h"

#include <QTest>

class TestInflux : public QObject {
    Q_OBJECT

private slots:
    // The line protocol as the tool writes it, parsed back: escapes, integer and float fields,
    // nanosecond times.
    void influxLineEscapes()
    {
        const QByteArray line = ctl::influxLine({QStringLiteral("qt 6400,x"),
                                                 {{QStringLiteral("line"), QStringLiteral("east, hall=2")}},
                                                 {{QStringLiteral("raw"), QStringLiteral("2525i")},
                                                  {QStringLiteral("va lue"), QStringLiteral("25.25")}},
                                                 1767146102123000000});
        QCOMPARE(line, QByteArray(R"(qt\ 6400\,x,line=east\,\ hall\=2 raw=2525i,va\ lue=25.25 1767146102123000000)" "\n"));
        const testsupport::InfluxPoint point = testsupport::parseInfluxLine(QString::fromUtf8(line.trimmed()));
        QCOMPARE(point.measurement, QStringLiteral("qt 6400,x"));
        QCOMPARE(point.tags.value(QStringLiteral("line")), QStringLiteral("east, hall=2"));
        QCOMPARE(point.integers.value(QStringLiteral("raw")), 2525);
        QCOMPARE(point.floats.value(QStringLiteral("va lue")), 25.25);
        QCOMPARE(point.nanoseconds, 1767146102123000000);
    }

    // A reading becomes its point from its own values: the time's moment whatever its zone,
    // the raw register as an integer, the value's two decimals; an absent sensor none at all.
    void readingAsPoint_data()
    {
        QTest::addColumn<quint16>("raw");
        QTest::addColumn<QString>("value");
        QTest::addColumn<double>("expected");
        QTest::newRow("25.25") << quint16(2525) << QStringLiteral("25.25") << 25.25;
        QTest::newRow("-2.00") << quint16(65336) << QStringLiteral("-2.00") << -2.0;
    }
    void readingAsPoint()
    {
        QFETCH(quint16, raw);
        QFETCH(QString, value);
        QFETCH(double, expected);
        const QDateTime time(QDate(2026, 12, 31), QTime(10, 15, 2, 123), Qt::OffsetFromUTC, 8 * 3600);
        const QByteArray line = ctl::influxReading({time, 5, 3, 7, raw, value});
        QVERIFY(line.endsWith('\n'));
        const testsupport::InfluxPoint point = testsupport::parseInfluxLine(QString::fromUtf8(line.trimmed()));
        QCOMPARE(point.measurement, QStringLiteral("qt6400"));
        QCOMPARE(point.tags.value(QStringLiteral("address")), QStringLiteral("5"));
        QCOMPARE(point.tags.value(QStringLiteral("channel")), QStringLiteral("3"));
        QCOMPARE(point.tags.value(QStringLiteral("sensor")), QStringLiteral("7"));
        QCOMPARE(point.integers.value(QStringLiteral("raw")), qint64(raw));
        QCOMPARE(point.floats.value(QStringLiteral("value")), expected);
        // 2026-12-31T02:15:02.123Z
        QCOMPARE(point.nanoseconds, 1798683302123000000);
    }

    void absentSensorHasNoPoint()
    {
        QVERIFY(ctl::influxReading({QDateTime::currentDateTime(), 1, 1, 4, 0xFFFF, QStringLiteral("0.00")}).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestInflux)
#include "tst_influx.moc"
