// SPDX-License-Identifier: GPL-3.0-or-later
// A device server that leaves Nagle on holds a reply's later bytes until its first segment is
// acknowledged. Against socat with and without nodelay, each in front of a paced simulator,
// exchanges through the first take no longer than through the second: the client's delayed
// acknowledgement (40 ms on Linux) no longer sets the pace.
#include "exchange/exchanger.h"
#include "modbus/framecodec.h"
#include "netpeers.h"
#include "simprocess.h"
#include "wire/port.h"
#include "wire/portname.h"

#include <QTest>

#include <algorithm>
#include <vector>

using testsupport::SimProcess;
using testsupport::Socat;

namespace {

const QStringList Paced = {QStringLiteral("--pace"), QStringLiteral("--baud"), QStringLiteral("19200")};
constexpr int Rounds = 15;

// A device server, the simulator behind it, and the tool's end of the connection.
struct Path {
    explicit Path(bool nodelay) : server(sim.devicePath(), nodelay), exchanger(port)
    {
        exchanger.setBaud(19200);
        exchanger.setTimeoutMs(1000);
        exchanger.setRetries(0);
    }
    bool open(QString *why) { return rtu::openPortByName(port, server.address(), QString(), {}, why); }
    // From the request's last byte written to the reply's last byte read, in ms; -1: no reply.
    double exchange(const rtu::Exchange &request)
    {
        const rtu::ExchangeRecord record = exchanger.run(request);
        return record.ok() ? double(record.lastByteUs - record.writtenUs) / 1000.0 : -1;
    }

    SimProcess sim{Paced};
    Socat server;
    rtu::Port port;
    rtu::Exchanger exchanger;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

class TestDelayedAck : public QObject {
    Q_OBJECT

private slots:
    // A short reply fits in the segments in flight at once; a long one keeps coming while the
    // first waits for its acknowledgement, and is sent in several.
    void asPromptAsWithNodelay_data()
    {
        QTest::addColumn<int>("registers");
        QTest::newRow("two registers") << 2;
        QTest::newRow("sixteen registers") << 16;
    }
    void asPromptAsWithNodelay()
    {
        QFETCH(int, registers);
        rtu::Exchange request;
        request.kind = rtu::RequestKind::RegisterRead;
        request.frame = rtu::buildFrame({0x01, 0x04, 0x01, 0x01, 0x00, quint8(registers)});
        request.awaited = 5 + 2 * registers;
        Path nagle(false);
        Path prompt(true);
        QString why;
        QVERIFY2(nagle.server.isRunning() && prompt.server.isRunning(), qPrintable(nagle.server.output()));
        QVERIFY2(nagle.open(&why) && prompt.open(&why), qPrintable(why));
        std::vector<double> withNagle, withNodelay;
        // In turns, so a load on the machine falls on both alike; the first of each unmeasured.
        for (int i = 0; i <= Rounds; ++i) {
            const double a = nagle.exchange(request);
            const double b = prompt.exchange(request);
            QVERIFY2(a >= 0 && b >= 0, qPrintable(QStringLiteral("round %1: %2 / %3 ms").arg(i).arg(a).arg(b)));
            if (i > 0) {
                withNagle.push_back(a);
                withNodelay.push_back(b);
            }
        }
        const double slow = median(withNagle);
        const double fast = median(withNodelay);
        const QString figures = QStringLiteral("median %1 ms without nodelay, %2 ms with").arg(slow, 0, 'f', 1).arg(fast, 0, 'f', 1);
        qInfo("%s", qPrintable(figures));
        // A quarter of the delayed acknowledgement: the fault costs it whole, a busy machine a
        // few ms now and then.
        QVERIFY2(slow < fast + 10.0, qPrintable(figures));
    }
};

QTEST_GUILESS_MAIN(TestDelayedAck)
#include "tst_delayedack.moc"
