// SPDX-License-Identifier: GPL-3.0-or-later
#include "prometheussink.h"

#include "acquisition/readingcheck.h"
#include "metrictext.h"

namespace service {

namespace {

// Keeps the latest reply of each channel in memory and writes it out as Prometheus text whenever
// the page is asked for. take and moduleChanged keep the table of readings current, while module
// states and line counters are read from the pollers at the moment of the request. The table is
// indexed by line and module in the order given to start, then by channel number. Each writer
// finishes its families before the next begins, as the format wants a family's samples together.
QByteArray number(int n)
{
    return QByteArray::number(n);
}

// Seconds since 1970 with the milliseconds, as Prometheus takes a time.
QByteArray secondsText(const QDateTime &time)
{
    // 1704300000123 ms gives 1704300000.123. The padding matters for small remainders: 5 ms must
    // read .005, not .5.
    const qint64 ms = time.toMSecsSinceEpoch();
    return QByteArray::number(ms / 1000) + '.' + QByteArray::number(ms % 1000).rightJustified(3, '0');
}

} // namespace

// The lambda captures this but runs only on a request, and there are none until start has made the
// server listen.
PrometheusSink::PrometheusSink(const PrometheusConfig &config, std::function<void(MetricText &)> others, QObject *parent)
    : Sink(parent), config_(config), others_(std::move(others)), server_([this] { return page(); })
{
}

QString PrometheusSink::describe() const
{
    return QStringLiteral("Prometheus on http://%1/metrics").arg(config_.listen);
}

bool PrometheusSink::start(const Lines &lines, QString *why)
{
    lines_ = lines;
    // The tables get their full size before the server listens, so a request that comes before the
    // first reading finds an empty entry for each module.
    readings_.assign(lines.size(), {});
    for (size_t l = 0; l < lines.size(); ++l)
        readings_[l].resize(size_t(lines[l]->modules().size()));
    QString error;
    if (server_.listen(QHostAddress(config_.host), quint16(config_.port), &error))
        return true;
    *why = QStringLiteral("prometheus: cannot listen on %1: %2").arg(config_.listen, error);
    return false;
}

void PrometheusSink::take(int line, int module, const TakenReadings &taken)
{
    // Creates the channel at its first reply and overwrites it afterwards, so only the latest
    // reply is held and a scrape may miss those in between.
    Channel &channel = readings_[size_t(line)][size_t(module)][taken.readings.channel];
    channel.start = taken.readings.start;
    channel.raw = taken.readings.raw;
    channel.time = taken.time;
}

void PrometheusSink::moduleChanged(int line, int module)
{
    // A silent module's old temperatures leave the page instead of being scraped as if current.
    // The module itself still shows, with qt6400_module_up at 0.
    if (lines_[size_t(line)]->modules()[module].online != ModuleState::Online::Yes)
        readings_[size_t(line)][size_t(module)].clear();
}

void PrometheusSink::stop()
{
    server_.close();
    Sink::stop();
}

QByteArray PrometheusSink::page() const
{
    MetricText out;
    // Room to spare the buffer from growing step by step; a longer page is still written whole.
    out.reserve(64 * 1024);
    writeTemperatures(out);
    writeTimes(out);
    writeModules(out);
    writeLines(out);
    // The callback may be empty, and calling an empty std::function would throw.
    if (others_)
        others_(out);
    return out.bytes();
}

void PrometheusSink::writeTemperatures(MetricText &out) const
{
    out.family("qt6400_temperature_celsius", "gauge", "The latest reading of a sensor; absent sensors are left out.");
    for (size_t l = 0; l < lines_.size(); ++l) {
        const QByteArray line = lines_[l]->config().name.toUtf8();
        for (size_t m = 0; m < readings_[l].size(); ++m) {
            const QByteArray address = number(lines_[l]->modules()[int(m)].config.address);
            for (const auto &[number, channel] : readings_[l][m]) {
                // The loop's own number hides the function of that name, hence the service:: in
                // front.
                const QByteArray channelText = service::number(number);
                for (int k = 0; k < channel.raw.size(); ++k) {
                    // Only the temperature is left out: the channel's reply still gets its
                    // timestamp in writeTimes.
                    if (channel.raw[k] == acquisition::AbsentSensor)
                        continue;
                    // The sensor label counts from the reply's first sensor: with start 5, the
                    // third value, k = 2, is sensor 7.
                    out.sample("qt6400_temperature_celsius",
                               {{"line", line}, {"address", address}, {"channel", channelText},
                                {"sensor", service::number(channel.start + k)}},
                               acquisition::valueText(channel.raw[k]).toLatin1());
                }
            }
        }
    }
}

void PrometheusSink::writeTimes(MetricText &out) const
{
    out.family("qt6400_reading_timestamp_seconds", "gauge", "When the latest reply of a channel came, in seconds since 1970.");
    // A second pass over the same table, since these samples may not be mixed in with the
    // temperatures.
    for (size_t l = 0; l < lines_.size(); ++l) {
        const QByteArray line = lines_[l]->config().name.toUtf8();
        for (size_t m = 0; m < readings_[l].size(); ++m) {
            const QByteArray address = number(lines_[l]->modules()[int(m)].config.address);
            for (const auto &[number, channel] : readings_[l][m])
                out.sample("qt6400_reading_timestamp_seconds",
                           {{"line", line}, {"address", address}, {"channel", service::number(number)}},
                           secondsText(channel.time));
        }
    }
}

void PrometheusSink::writeModules(MetricText &out) const
{
    // Goes by the pollers' modules and not by the stored readings, so a module that has never
    // answered is listed too, with 0.
    out.family("qt6400_module_up", "gauge", "1 while the module answers, 0 while it does not or has not yet.");
    for (const LinePoller *poller : lines_) {
        const QByteArray line = poller->config().name.toUtf8();
        for (const ModuleState &state : poller->modules())
            out.sample("qt6400_module_up", {{"line", line}, {"address", number(state.config.address)}},
                       state.online == ModuleState::Online::Yes ? 1 : 0);
    }
}

void PrometheusSink::writeLines(MetricText &out) const
{
    out.family("qt6400_exchanges_total", "counter", "Exchanges of a line by their result, each with its retries.");
    for (const LinePoller *poller : lines_) {
        const QByteArray line = poller->config().name.toUtf8();
        const LineStats &s = poller->stats();
        // One family with three result labels, so the results can be summed or compared in a
        // query.
        out.sample("qt6400_exchanges_total", {{"line", line}, {"result", "good"}}, s.good);
        out.sample("qt6400_exchanges_total", {{"line", line}, {"result", "missing"}}, s.missing);
        out.sample("qt6400_exchanges_total", {{"line", line}, {"result", "bad"}}, s.bad);
    }
    // Writes a whole family, one sample a line. The member pointer picks the counter:
    // &LineStats::retries reads that field from each poller's stats.
    const auto counter = [&](QByteArrayView name, QByteArrayView help, qint64 LineStats::*field) {
        out.family(name, "counter", help);
        for (const LinePoller *poller : lines_)
            out.sample(name, {{"line", poller->config().name.toUtf8()}}, poller->stats().*field);
    };
    counter("qt6400_retries_total", "Attempts of a line beyond the first of their exchange.", &LineStats::retries);
    counter("qt6400_overruns_total", "Rounds of a line that took longer than their interval.", &LineStats::overruns);
    counter("qt6400_port_losses_total", "Times a line's port was lost.", &LineStats::portLosses);
    out.family("qt6400_port_open", "gauge", "1 while the line's port is open.");
    for (const LinePoller *poller : lines_)
        out.sample("qt6400_port_open", {{"line", poller->config().name.toUtf8()}}, poller->portOpen() ? 1 : 0);
}

} // namespace service
