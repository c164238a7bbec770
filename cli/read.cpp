// SPDX-License-Identifier: GPL-3.0-or-later
// qt6400ctl read: temperatures of one channel or of several, once or every --watch ms.
#include "command.h"

#include "acquisition/readings.h"
#include "acquisition/registerread.h"

#include <QDateTime>
#include <QElapsedTimer>

#include <cstdio>

namespace ctl {

namespace {

constexpr quint16 AbsentSensor = 0xFFFF;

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
QList<Row> rowsOf(const QByteArray &reply, int channel, const ReadRequest &request)
{
    const QString time = isoTime(QDateTime::currentDateTime());
    const auto readings = acquisition::readingsOf(reply, request.count);
    QList<Row> rows;
    if (!readings)
        return rows;
    for (const acquisition::Reading &reading : *readings) {
        const int high = 3 + 2 * reading.index;
        const quint16 raw = quint16(quint8(reply[high]) << 8 | quint8(reply[high + 1]));
        rows.append({Cell::string(time), Cell::number(quint8(reply[0])), Cell::number(channel),
                     Cell::number(request.start + reading.index), Cell::number(raw),
                     raw == AbsentSensor ? Cell::null(QStringLiteral("absent")) : Cell::decimal(reading.text)});
    }
    return rows;
}

// One read of every channel asked for. A channel that gets no reply at all ends the round: the
// module is not on the line, and the other channels would only wait out their timeouts too; so
// does a line that never falls quiet, where each would wait out the longest wait.
int readRound(Session &session, const ReadRequest &request, QList<Row> &rows)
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
        rows += rowsOf(outcome.reply, channel, request);
    }
    return code;
}

// The rows as InfluxDB points, one a present sensor: an absent one has no reading, not 0.
void printInflux(const QList<Row> &rows)
{
    QByteArray out;
    for (const Row &row : rows) {
        if (row[5].kind == Cell::Kind::Null)
            continue;
        const QDateTime time = QDateTime::fromString(row[0].text, Qt::ISODateWithMs);
        out += influxLine({QStringLiteral("qt6400"),
                           {{QStringLiteral("address"), row[1].text}, {QStringLiteral("channel"), row[2].text},
                            {QStringLiteral("sensor"), row[3].text}},
                           {{QStringLiteral("raw"), row[4].text + QLatin1Char('i')}, {QStringLiteral("value"), row[5].text}},
                           time.toMSecsSinceEpoch() * 1000000});
    }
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
        QList<Row> rows;
        const int code = readRound(session, *request, rows);
        if (code == Interrupted)
            break;
        if (influx)
            printInflux(rows);
        else
            printer.print(rows);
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
