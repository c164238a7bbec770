// SPDX-License-Identifier: GPL-3.0-or-later
// qt6400ctl read: temperatures of one channel or of several, once or every --watch ms.
#include "command.h"

#include "acquisition/readings.h"
#include "acquisition/registerread.h"
#include "formats/isotime.h"

#include <QDateTime>
#include <QElapsedTimer>

#include <cstdio>

namespace ctl {

namespace {

using acquisition::AbsentSensor;

struct ReadRequest {
    QList<int> channels;
    int start = 1;
    int count = 16;
    int function = 4;
};

std::optional<ReadRequest> readRequestOf(Args &args, const Session &session)
{
    if (args.has(QStringLiteral("channel")) && args.has(QStringLiteral("channels"))) {
        usageError(QStringLiteral("give --channel or --channels, not both"));
        return std::nullopt;
    }
    ReadRequest request;
    const auto channel = args.number(QStringLiteral("channel"), 1, 255, 1);
    const auto channels = args.numberList(QStringLiteral("channels"), 1, 255, {channel.value_or(1)});
    const auto start = args.number(QStringLiteral("start"), 0, 255, 1);
    // 125 registers is the most a Modbus read may ask for.
    const auto count = args.number(QStringLiteral("count"), 1, 125, defaultCount(session, 125));
    const auto function = args.number(QStringLiteral("function"), 3, 4, 4);
    if (!channel || !channels || !start || !count || !function) {
        usageError(args.error());
        return std::nullopt;
    }
    request.channels = *channels;
    request.start = *start;
    request.count = *count;
    request.function = *function;
    return request;
}

// The readings of one channel's good reply, with the window's decoder for the values.
QList<SensorReading> readingsOf(const QByteArray &reply, int channel, const ReadRequest &request)
{
    const QDateTime time = QDateTime::currentDateTime();
    const auto decoded = acquisition::readingsOf(reply, request.count);
    QList<SensorReading> readings;
    if (!decoded)
        return readings;
    for (const acquisition::Reading &reading : *decoded) {
        const int high = 3 + 2 * reading.index;
        const quint16 raw = quint16(quint8(reply[high]) << 8 | quint8(reply[high + 1]));
        readings.append({time, quint8(reply[0]), channel, request.start + reading.index, raw, reading.text});
    }
    return readings;
}

QList<Row> rowsOf(const QList<SensorReading> &readings)
{
    QList<Row> rows;
    for (const SensorReading &r : readings) {
        rows.append({Cell::string(QString::fromLatin1(rtu::isoTimeText(r.time))), Cell::number(r.address),
                     Cell::number(r.channel), Cell::number(r.sensor), Cell::number(r.raw),
                     r.raw == AbsentSensor ? Cell::null(QStringLiteral("absent")) : Cell::decimal(r.value)});
    }
    return rows;
}

// One read of every channel asked for. A channel that gets no reply at all ends the round: the
// module is not on the line, and the other channels would only wait out their timeouts too; so
// does a line that never falls quiet, where each would wait out the longest wait.
int readRound(Session &session, const ReadRequest &request, QList<SensorReading> &readings)
{
    int code = Done;
    for (const int channel : request.channels) {
        const QByteArray frame = acquisition::registerReadRequest(
            quint8(session.address()), quint8(request.function), quint8(request.start),
            quint8(request.count), quint8(channel));
        const rtu::ExchangeRecord outcome = session.exchange(rtu::RequestKind::RegisterRead, frame);
        if (session.interrupted())
            return Interrupted;
        if (!outcome.ok()) {
            session.reportFailure(QStringLiteral("channel %1").arg(channel), outcome);
            code = worse(code, Session::exitCodeOf(outcome));
            if (outcome.portLost || outcome.lineNeverQuiet || outcome.verdict == rtu::ReplyVerdict::Missing)
                break;
            continue;
        }
        readings += readingsOf(outcome.reply, channel, request);
    }
    return code;
}

void printInflux(const QList<SensorReading> &readings)
{
    QByteArray out;
    for (const SensorReading &reading : readings)
        out += influxReading(reading);
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    std::fflush(stdout);
}

} // namespace

int runRead(Args &args, Session &session)
{
    const QStringList allowed = {QStringLiteral("channel"), QStringLiteral("channels"), QStringLiteral("start"),
                                 QStringLiteral("count"), QStringLiteral("function"), QStringLiteral("watch"),
                                 QStringLiteral("format")};
    if (args.words().size() > 1)
        return usageError(QStringLiteral("read takes no arguments, only options"));
    if (!onlyOptions(args, QStringLiteral("read"), allowed))
        return Usage;
    const auto request = readRequestOf(args, session);
    if (!request)
        return Usage;
    // The line protocol is for readings only, so the other commands do not offer it.
    const bool influx = args.text(QStringLiteral("format")) == QLatin1String("influx");
    const auto format = influx ? std::optional<Format>(Format::Csv) : formatOf(args);
    if (!format)
        return Usage;
    const bool watching = args.has(QStringLiteral("watch"));
    const auto watchMs = args.number(QStringLiteral("watch"), 0, 24 * 3600 * 1000, 0);
    if (!watchMs)
        return usageError(args.error());
    if (const int opened = session.open(); opened != Done)
        return opened;

    Printer printer(*format, {QStringLiteral("time"), QStringLiteral("address"), QStringLiteral("channel"),
                              QStringLiteral("sensor"), QStringLiteral("raw"), QStringLiteral("value")},
                    watching);
    int last = Interrupted;
    QElapsedTimer clock;
    clock.start();
    qint64 nextStart = 0;
    for (;;) {
        QList<SensorReading> readings;
        const int code = readRound(session, *request, readings);
        if (code == Interrupted)
            break;
        if (influx)
            printInflux(readings);
        else
            printer.print(rowsOf(readings));
        last = code;
        if (!watching || code == PortFailed)
            break;
        // Rounds start every watchMs; one that overran starts the next at once, and the ones
        // after keep their period from there.
        nextStart = qMax(nextStart + *watchMs, clock.elapsed());
        if (!session.pause(int(nextStart - clock.elapsed())))
            break;
    }
    if (!influx)
        printer.finish();
    return last;
}

} // namespace ctl
