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
};

QTEST_GUILESS_MAIN(TestInflux)
#include "tst_influx.moc"
