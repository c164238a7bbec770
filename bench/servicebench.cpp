// SPDX-License-Identifier: GPL-3.0-or-later
// qt6400d against four paced simulators (qt6400-sim --pace, 19200 baud, turnaround 5 ms), each a
// line of three modules, every module read as fast as its line allows (10 channels x 16
// sensors, interval 0), publishing with QoS 1 to Debian's mosquitto on loopback:
//  1. each line's readings a second against its line limit: one channel read is the 8-byte
//     request, the 37-byte reply, the turnaround and the 3.5-character gap; a pseudo-terminal
//     carries the request at once (the simulator paces only its replies), so the limit without
//     the request's 8 characters is printed too;
//  2. qt6400d's processor time (user and system, all its threads) per 1,000 readings a second,
//     as a share of one core, and the same lines read by one qt6400ctl --watch 0 a line (no
//     MQTT) as the figure of the serial side alone;
//  3. a reply's last byte (the reading's time) to its message at a subscriber (mosquitto_sub,
//     arrival time to the nanosecond): median and 99th percentile;
//  4. resident memory over a run with the broker away for a fifth of it: at the start, its
//     highest while away, once the buffer is drained and at the end;
//  5. the outputs: qt6400d's processor time per 1,000 readings a second with MQTT JSON alone (a
//     message a reading, and a message a module's round) and with Sparkplug B alone (no log),
//     counted from its own scrape endpoint, on the steady simulators and on simulators whose
//     every reading changes (--drift 10000: Sparkplug reports by exception); and with JSON, a
//     scrape of all 12 modules x 160 sensors (its time, median and worst of one a second) and the
//     lines' rate while scraped every second against the rate without.
//  With --lines N, a scale run instead: one poller on 1, 4, 8, 16, 24, 32, 48, ... up to N such
//  lines (each step a run of --seconds), each line's rate against the rate of one line alone,
//  the most lines at which every line keeps 0.9 of it; then the N lines with every module read
//  once a second, the processor time per module.
// Usage: servicebench --help for the options.

#include "benchcommon.h"
#include "brokerprocess.h"
#include "prometheusprocess.h"
#include "simprocess.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include <unistd.h>

namespace {

constexpr int Baud = 19200;
constexpr double TurnaroundMs = 5.0;
constexpr int Lines = 4;
constexpr int ModulesPerLine = 3;
constexpr int Registers = 16;

// Readings a second of one line: 16 a channel read.
double lineLimit(bool requestPaced)
{
    const double channelMs = bench::characterMs(Baud, (requestPaced ? 8.0 : 0.0) + 2.0 * Registers + 5.0 + 3.5) + TurnaroundMs;
    return Registers * 1000.0 / channelMs;
}

// User and system time of a process and all its threads, in seconds.
double cpuSecondsOf(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return double(fields.value(11).toLongLong() + fields.value(12).toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

qint64 rssKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

// mosquitto_sub on every reading, each line "<arrival s.ns> <topic> <payload>".
class Counter {
public:
    explicit Counter(int port)
    {
        process_.start(QStringLiteral("stdbuf"),
                       {QStringLiteral("-oL"), QStringLiteral("mosquitto_sub"), QStringLiteral("-h"),
                        QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(port), QStringLiteral("-q"),
                        QStringLiteral("1"), QStringLiteral("-t"), QStringLiteral("qt6400/+/+/+/+"),
                        QStringLiteral("-t"), QStringLiteral("qt6400/+/+/readings"),
                        QStringLiteral("-F"), QStringLiteral("%U %t %p")});
        process_.waitForStarted();
        QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] { take(); });
    }
    ~Counter()
    {
        process_.terminate();
        process_.waitForFinished(2000);
    }
    void reset()
    {
        take();
        perLine_.clear();
        latenciesMs_.clear();
        total_ = 0;
    }
    qint64 total() const { return total_; }
    qint64 line(const QString &name) const { return perLine_.value(name); }
    const std::vector<double> &latenciesMs() const { return latenciesMs_; }

private:
    void take()
    {
        pending_ += process_.readAllStandardOutput();
        qsizetype end = 0;
        while ((end = pending_.indexOf('\n')) >= 0) {
            const QByteArray line = pending_.left(end);
            pending_.remove(0, end + 1);
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() < 3)
                continue;
            // A module's round holds many readings; its time is its last reply's.
            const bool round = parts[1].endsWith("/readings");
            const qint64 readings = round ? line.count("\"sensor\":") : 1;
            total_ += readings;
            perLine_[QString::fromLatin1(parts[1].split('/').value(1))] += readings;
            // One message in 16, a channel's first sensor: enough for the percentiles.
            if (!round && !parts[1].endsWith("/1"))
                continue;
            const double arrivedMs = parts[0].toDouble() * 1000.0;
            const qsizetype at = line.indexOf("\"time\":\"");
            const QDateTime taken = QDateTime::fromString(QString::fromLatin1(line.mid(at + 8, 29)), Qt::ISODateWithMs);
            if (at >= 0 && taken.isValid())
                latenciesMs_.push_back(arrivedMs - double(taken.toMSecsSinceEpoch()));
        }
    }

    QProcess process_;
    QByteArray pending_;
    QHash<QString, qint64> perLine_;
    std::vector<double> latenciesMs_;
    qint64 total_ = 0;
};

QString configText(const QString &url, const QStringList &devices, const QString &logFolder, int qos,
                   const QString &mqttExtra)
{
    QString text = QStringLiteral("[mqtt]\nurl = \"%1\"\nclient_id = \"bench\"\nqos = %3\nreconnect_s = 2\n%4"
                                  "[log]\nfolder = \"%2\"\n").arg(url, logFolder).arg(qos).arg(mqttExtra);
    for (int l = 0; l < devices.size(); ++l) {
        text += QStringLiteral("[[line]]\nname = \"line%1\"\nport = \"%2\"\n").arg(l + 1).arg(devices[l]);
        for (int m = 1; m <= ModulesPerLine; ++m)
            text += QStringLiteral("[[line.module]]\naddress = %1\nchannels = \"1-10\"\ncount = 16\ninterval_ms = 0\n").arg(m);
    }
    return text;
}

void pause(int ms)
{
    QTest::qWait(ms);
}

void usage()
{
    std::printf("Usage: servicebench [--seconds S] [--rss-seconds S] [--qos N] [--payload reading|module]\n"
                "                    [--persist] [--outputs-seconds S] [--lines N]\n"
                "  --seconds S      the rate, processor and latency run (default 20; 0 skips it)\n"
                "  --rss-seconds S  the memory run, the broker away a fifth of it (default 600; 0 skips it)\n"
                "  --qos N          0 or 1 (default 1)\n"
                "  --payload P      reading: a message a reading (default); module: a message a module's round\n"
                "  --persist        the service keeps what the broker has not taken in a persist_folder\n"
                "  --outputs-seconds S  the outputs' run: MQTT JSON, Sparkplug B, the scrape (default 20; 0 skips it)\n"
                "  --lines N        instead: the scale run up to N paced lines, and the processor time a\n"
                "                   module read once a second costs on N lines (each step --seconds, default 10)\n");
}

struct Options {
    int seconds = 20;
    int rssSeconds = 600;
    int qos = 1;
    QString payload = QStringLiteral("reading");
    bool persist = false;
    int lines = 0;
    int outputsSeconds = 20;
};

// False for --help or a word it does not know.
bool parse(const QStringList &args, Options &o)
{
    bool secondsGiven = false;
    for (int i = 1; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == QLatin1String("--persist")) {
            o.persist = true;
            continue;
        }
        const bool valued = i + 1 < args.size();
        if (valued && a == QLatin1String("--seconds")) {
            o.seconds = args[++i].toInt();
            secondsGiven = true;
        } else if (valued && a == QLatin1String("--rss-seconds")) {
            o.rssSeconds = args[++i].toInt();
        } else if (valued && a == QLatin1String("--qos")) {
            o.qos = args[++i].toInt();
        } else if (valued && a == QLatin1String("--payload")) {
            o.payload = args[++i];
        } else if (valued && a == QLatin1String("--outputs-seconds")) {
            o.outputsSeconds = args[++i].toInt();
        } else if (valued && a == QLatin1String("--lines")) {
            o.lines = args[++i].toInt();
        } else {
            return false;
        }
    }
    if (o.lines > 0 && !secondsGiven)
        o.seconds = 10;
    return o.qos >= 0 && o.qos <= 1 && (o.payload == QLatin1String("reading") || o.payload == QLatin1String("module"));
}

// One run of qt6400d on the lines: each line's readings a second and its processor time.
struct Run {
    std::vector<double> lineRates;
    double total = 0;
    double cpuPercent = 0;  // of one core
};

Run runDaemon(const QString &url, Counter &counter, const QStringList &devices, const Options &o, int intervalMs)
{
    QTemporaryDir dir;
    QFile config(dir.filePath(QStringLiteral("bench.toml")));
    config.open(QIODevice::WriteOnly);
    QString text = configText(url, devices, dir.filePath(QStringLiteral("log")), o.qos,
                              QStringLiteral("payload = \"%1\"\n").arg(o.payload));
    text.replace(QStringLiteral("interval_ms = 0"), QStringLiteral("interval_ms = %1").arg(intervalMs));
    config.write(text.toUtf8());
    config.close();
    QProcess daemon;
    daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    daemon.start(QStringLiteral(QT6400D_PATH), {QStringLiteral("--config"), config.fileName()});
    Run run;
    if (!daemon.waitForStarted())
        return run;
    pause(3000);
    counter.reset();
    const double cpu0 = cpuSecondsOf(daemon.processId());
    QElapsedTimer clock;
    clock.start();
    pause(o.seconds * 1000);
    QCoreApplication::processEvents();
    const double elapsed = double(clock.elapsed()) / 1000.0;
    run.cpuPercent = (cpuSecondsOf(daemon.processId()) - cpu0) / elapsed * 100.0;
    for (int l = 1; l <= devices.size(); ++l)
        run.lineRates.push_back(double(counter.line(QStringLiteral("line%1").arg(l))) / elapsed);
    run.total = double(counter.total()) / elapsed;
    daemon.terminate();
    daemon.waitForFinished(10000);
    // What the broker still hands the counter belongs to this run, not the next.
    pause(500);
    return run;
}

// 1, 4, 8, 16, 24, 32, 48, 64, ... up to most, and most itself.
std::vector<int> lineSteps(int most)
{
    std::vector<int> steps{1};
    for (int k : {4, 8, 16, 24, 32, 48, 64, 96, 128}) {
        if (k < most)
            steps.push_back(k);
    }
    if (most > 1)
        steps.push_back(most);
    return steps;
}

bool scaleRun(const Options &o)
{
    testsupport::BrokerProcess broker;
    if (!broker.start()) {
        std::fprintf(stderr, "servicebench: mosquitto does not start\n");
        return false;
    }
    std::vector<std::unique_ptr<testsupport::SimProcess>> sims;
    QStringList devices;
    for (int l = 0; l < o.lines; ++l) {
        sims.push_back(std::make_unique<testsupport::SimProcess>(
            QStringList{QStringLiteral("--pace"), QStringLiteral("--address"), QStringLiteral("1,2,3")}));
        devices.append(sims.back()->devicePath());
    }
    Counter counter(broker.port());
    std::printf("qt6400d scale: paced lines of %d modules x 10 channels x 16 sensors, 19200 baud, interval 0, "
                "QoS %d, a message a %s, %d s a step\n", ModulesPerLine, o.qos, qPrintable(o.payload), o.seconds);
    double alone = 0;
    int served = 0;
    for (int k : lineSteps(o.lines)) {
        const Run run = runDaemon(broker.url(), counter, devices.mid(0, k), o, 0);
        if (run.lineRates.empty())
            return false;
        if (k == 1)
            alone = run.lineRates.front();
        const double slowest = *std::min_element(run.lineRates.begin(), run.lineRates.end());
        std::printf("  %3d lines: %6.0f readings/s, slowest line %.0f/s = %.2f of a line alone, qt6400d %.0f %% of "
                    "one core\n", k, run.total, slowest, alone > 0 ? slowest / alone : 0.0, run.cpuPercent);
        if (alone > 0 && slowest >= 0.9 * alone)
            served = k;
    }
    std::printf("one poller serves %d paced lines with every line >= 0.9 of a line alone (%.0f readings/s)%s\n",
                served, alone, served == o.lines ? ", every step asked" : "");
    bool ok = bench::report("serves >= 48 paced lines at >= 0.9 of a line alone", served >= 48);

    const Run plant = runDaemon(broker.url(), counter, devices, o, 1000);
    const int modules = o.lines * ModulesPerLine;
    const double perModule = plant.cpuPercent / modules;
    std::printf("every module read once a second, %d lines x %d modules: %.0f readings/s, qt6400d %.1f %% of one "
                "core, %.3f %% a module\n", o.lines, ModulesPerLine, plant.total, plant.cpuPercent, perModule);
    ok &= bench::report("a module read each second <= 0.3 % of a core", perModule <= 0.3);
    return ok;
}

// The lines read by qt6400ctl, one process a line and a module each: the serial side's cost.
double ctlCpuPer1000(const QStringList &devices, int seconds)
{
    const QString ctl = QStringLiteral(QT6400_CTL_PATH);
    QTemporaryDir settings;
    std::vector<std::unique_ptr<QProcess>> readers;
    for (const QString &device : devices) {
        auto reader = std::make_unique<QProcess>();
        reader->setStandardOutputFile(settings.filePath(QStringLiteral("%1.csv").arg(readers.size())));
        reader->start(ctl, {QStringLiteral("--settings"), settings.path(), QStringLiteral("--port"), device,
                            QStringLiteral("read"), QStringLiteral("--channels"), QStringLiteral("1-10"),
                            QStringLiteral("--count"), QStringLiteral("16"), QStringLiteral("--watch"),
                            QStringLiteral("0"), QStringLiteral("--format"), QStringLiteral("csv")});
        reader->waitForStarted();
        readers.push_back(std::move(reader));
    }
    const auto rows = [&] {
        qint64 n = 0;
        for (size_t i = 0; i < readers.size(); ++i) {
            QFile file(settings.filePath(QStringLiteral("%1.csv").arg(i)));
            if (file.open(QIODevice::ReadOnly))
                n += file.readAll().count('\n');
        }
        return n;
    };
    pause(2000);
    double cpu0 = 0;
    for (auto &r : readers)
        cpu0 += cpuSecondsOf(r->processId());
    const qint64 rows0 = rows();
    QElapsedTimer clock;
    clock.start();
    pause(seconds * 1000);
    double cpu = 0;
    for (auto &r : readers)
        cpu += cpuSecondsOf(r->processId());
    const double elapsed = double(clock.elapsed()) / 1000.0;
    const double readingsPerSecond = double(rows() - rows0) / elapsed;
    for (auto &r : readers) {
        r->terminate();
        r->waitForFinished(3000);
    }
    return (cpu - cpu0) / elapsed * 100.0 / (readingsPerSecond / 1000.0);
}

// One output alone, with the scrape endpoint to count the readings by.
// output: "reading" or "module" (MQTT JSON's payloads), or "sparkplug".
QString outputConfigText(const QString &url, const QStringList &devices, const QString &output, int endpoint)
{
    const bool sparkplug = output == QLatin1String("sparkplug");
    QString text = QStringLiteral("[mqtt]\nurl = \"%1\"\nclient_id = \"bench\"\nqos = 0\njson = %2\n%3"
                                  "[prometheus]\nlisten = \"127.0.0.1:%4\"\n")
                       .arg(url, sparkplug ? QStringLiteral("false") : QStringLiteral("true"),
                            sparkplug ? QString() : QStringLiteral("payload = \"%1\"\n").arg(output))
                       .arg(endpoint);
    if (sparkplug)
        text += QStringLiteral("[sparkplug]\ngroup_id = \"bench\"\n");
    for (int l = 0; l < devices.size(); ++l) {
        text += QStringLiteral("[[line]]\nname = \"line%1\"\nport = \"%2\"\n").arg(l + 1).arg(devices[l]);
        for (int m = 1; m <= ModulesPerLine; ++m)
            text += QStringLiteral("[[line.module]]\naddress = %1\nchannels = \"1-10\"\ncount = 16\ninterval_ms = 0\n").arg(m);
    }
    return text;
}

// Readings so far: 16 a good exchange, from the page.
qint64 readingsOf(const QByteArray &page)
{
    qint64 good = 0;
    for (const QByteArray &line : page.split('\n')) {
        if (line.startsWith("qt6400_exchanges_total{") && line.contains("result=\"good\""))
            good += line.mid(line.lastIndexOf(' ') + 1).toLongLong();
    }
    return good * Registers;
}

struct OutputRun {
    double per1000 = 0;      // processor time, % of one core per 1000 readings/s
    double rate = 0;         // readings/s, no scrape but at the ends
    double scrapedRate = 0;  // readings/s while scraped every second
    std::vector<double> scrapeMs;
};

OutputRun runOutput(const QString &url, const QStringList &devices, const QString &output, int seconds, bool scrape)
{
    OutputRun run;
    const int endpoint = testsupport::freeLoopbackPort();
    QTemporaryDir dir;
    QFile config(dir.filePath(QStringLiteral("outputs.toml")));
    config.open(QIODevice::WriteOnly);
    config.write(outputConfigText(url, devices, output, endpoint).toUtf8());
    config.close();
    QProcess daemon;
    daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    daemon.start(QStringLiteral(QT6400D_PATH), {QStringLiteral("--config"), config.fileName()});
    if (!daemon.waitForStarted())
        return run;
    pause(3000);
    const qint64 pid = daemon.processId();
    const qint64 readings0 = readingsOf(testsupport::httpGet(endpoint, "/metrics").body);
    const double cpu0 = cpuSecondsOf(pid);
    QElapsedTimer clock;
    clock.start();
    pause(seconds * 1000);
    const double elapsed = double(clock.elapsed()) / 1000.0;
    const double cpu = cpuSecondsOf(pid) - cpu0;
    const qint64 readings1 = readingsOf(testsupport::httpGet(endpoint, "/metrics").body);
    run.rate = double(readings1 - readings0) / elapsed;
    run.per1000 = cpu / elapsed * 100.0 / (run.rate / 1000.0);
    if (scrape) {
        QElapsedTimer scraped;
        scraped.start();
        for (int s = 0; s < seconds; ++s) {
            QElapsedTimer one;
            one.start();
            testsupport::httpGet(endpoint, "/metrics");
            run.scrapeMs.push_back(double(one.nsecsElapsed()) / 1e6);
            pause(1000);
        }
        const double scrapedElapsed = double(scraped.elapsed()) / 1000.0;
        const qint64 last = readingsOf(testsupport::httpGet(endpoint, "/metrics").body);
        run.scrapedRate = double(last - readings1) / scrapedElapsed;
    }
    daemon.terminate();
    daemon.waitForFinished(10000);
    return run;
}

bool outputsPart(const QString &url, int seconds)
{
    bool ok = true;
    for (const int drift : {50, 10000}) {
        std::vector<std::unique_ptr<testsupport::SimProcess>> sims;
        QStringList devices;
        for (int l = 0; l < Lines; ++l) {
            sims.push_back(std::make_unique<testsupport::SimProcess>(
                QStringList{QStringLiteral("--pace"), QStringLiteral("--address"), QStringLiteral("1,2,3"),
                            QStringLiteral("--drift"), QString::number(drift)}));
            devices.append(sims.back()->devicePath());
        }
        const OutputRun json = runOutput(url, devices, QStringLiteral("reading"), seconds, drift == 50);
        const OutputRun batch = runOutput(url, devices, QStringLiteral("module"), seconds, false);
        const OutputRun sparkplug = runOutput(url, devices, QStringLiteral("sparkplug"), seconds, false);
        std::printf("outputs, simulators at --drift %d, %% of one core per 1000 readings/s: MQTT JSON (QoS 0) a message "
                    "a reading %.2f (%.0f readings/s), a message a module's round %.2f (%.0f/s); Sparkplug B %.2f "
                    "(%.0f/s), %.2f x the batches\n",
                    drift, json.per1000, json.rate, batch.per1000, batch.rate, sparkplug.per1000, sparkplug.rate,
                    sparkplug.per1000 / batch.per1000);
        ok &= bench::report(drift == 50 ? "Sparkplug <= 1.25 x JSON batches' CPU (steady readings)"
                                        : "Sparkplug <= 1.25 x JSON batches' CPU (every reading new)",
                            sparkplug.per1000 <= 1.25 * batch.per1000);
        if (drift != 50)
            continue;
        std::printf("scrape of %d modules x 160 sensors: median %.2f ms, worst %.2f ms (%zu scrapes, one a second); "
                    "lines %.0f readings/s scraped, %.0f not (%.3f)\n",
                    Lines * ModulesPerLine, percentile(json.scrapeMs, 0.5), percentile(json.scrapeMs, 1.0),
                    json.scrapeMs.size(), json.scrapedRate, json.rate, json.scrapedRate / json.rate);
        ok &= bench::report("scrape < 20 ms", percentile(json.scrapeMs, 1.0) < 20.0);
        ok &= bench::report("lines' rate while scraped >= 0.9", json.scrapedRate >= 0.9 * json.rate);
    }
    return ok;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    Options o;
    if (!parse(app.arguments(), o)) {
        usage();
        return app.arguments().contains(QStringLiteral("--help")) ? 0 : 2;
    }
    const int seconds = o.seconds;
    const int rssSeconds = o.rssSeconds;
    const int qos = o.qos;
    const QString payload = o.payload;
    const bool persist = o.persist;
    const int outputsSeconds = o.outputsSeconds;
    qputenv("QT6400_SIM", QT6400_SIM_PATH);
    if (o.lines > 0)
        return scaleRun(o) ? 0 : 1;

    testsupport::BrokerProcess broker;
    if (!broker.start()) {
        std::fprintf(stderr, "servicebench: mosquitto does not start\n");
        return 2;
    }
    std::vector<std::unique_ptr<testsupport::SimProcess>> sims;
    QStringList devices;
    for (int l = 0; l < Lines; ++l) {
        sims.push_back(std::make_unique<testsupport::SimProcess>(
            QStringList{QStringLiteral("--pace"), QStringLiteral("--address"), QStringLiteral("1,2,3")}));
        devices.append(sims.back()->devicePath());
    }
    QTemporaryDir dir;
    QFile config(dir.filePath(QStringLiteral("bench.toml")));
    config.open(QIODevice::WriteOnly);
    QString mqttExtra = QStringLiteral("payload = \"%1\"\n").arg(payload);
    if (persist)
        mqttExtra += QStringLiteral("persist_folder = \"%1\"\n").arg(dir.filePath(QStringLiteral("persist")));
    config.write(configText(broker.url(), devices, dir.filePath(QStringLiteral("log")), qos, mqttExtra).toUtf8());
    config.close();

    Counter counter(broker.port());
    QProcess daemon;
    daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    daemon.start(QStringLiteral(QT6400D_PATH), {QStringLiteral("--config"), config.fileName()});
    if (!daemon.waitForStarted()) {
        std::fprintf(stderr, "servicebench: qt6400d does not start\n");
        return 2;
    }
    const qint64 pid = daemon.processId();
    std::printf("qt6400d: %d lines x %d modules x 10 channels x 16 sensors, 19200 baud, interval 0, QoS %d, "
                "a message a %s%s\n", Lines, ModulesPerLine, qos, qPrintable(payload),
                persist ? ", persist_folder" : "");
    bool ok = true;
    if (seconds > 0) {
        pause(3000);
        counter.reset();
        const double cpu0 = cpuSecondsOf(pid);
        QElapsedTimer clock;
        clock.start();
        pause(seconds * 1000);
        QCoreApplication::processEvents();
        const double elapsed = double(clock.elapsed()) / 1000.0;
        const double cpu = cpuSecondsOf(pid) - cpu0;
        std::printf("line limit: %.0f readings/s (request paced), %.0f (request at once, as on a pty)\n",
                    lineLimit(true), lineLimit(false));
        double worst = 1e9;
        for (int l = 1; l <= Lines; ++l) {
            const double rate = double(counter.line(QStringLiteral("line%1").arg(l))) / elapsed;
            worst = std::min(worst, rate / lineLimit(true));
            std::printf("  line%d: %.0f readings/s, %.2f of the line limit, %.2f of the pty's\n", l, rate,
                        rate / lineLimit(true), rate / lineLimit(false));
        }
        ok &= bench::report("each line >= 0.9 of its line limit", worst >= 0.9);
        const double total = double(counter.total()) / elapsed;
        const double per1000 = cpu / elapsed * 100.0 / (total / 1000.0);
        std::printf("readings: %.0f/s in all; qt6400d CPU %.1f %% of one core, %.2f %% per 1000 readings/s\n",
                    total, cpu / elapsed * 100.0, per1000);
        ok &= bench::report("CPU per 1000 readings/s < 2 % of one core", per1000 < 2.0);
        std::printf("latency, reply's last byte to the subscriber (%zu samples, ms clock): p50 %.1f ms, p99 %.1f ms\n",
                    counter.latenciesMs().size(), percentile(counter.latenciesMs(), 0.5),
                    percentile(counter.latenciesMs(), 0.99));
        ok &= bench::report("p99 < 20 ms on loopback", percentile(counter.latenciesMs(), 0.99) < 20.0);
    }

    if (rssSeconds > 0) {
        const int awayFrom = rssSeconds * 2 / 5;
        const int awayTo = awayFrom + rssSeconds / 5;
        // The start is the service at work, not the process just made.
        if (seconds <= 0)
            pause(3000);
        const qint64 start = rssKiB(pid);
        qint64 highestAway = 0;
        qint64 drained = 0;
        qint64 end = 0;
        for (int s = 0; s < rssSeconds; ++s) {
            if (s == awayFrom)
                broker.stop();
            if (s == awayTo) {
                broker.start();
                counter.reset();
            }
            pause(1000);
            const qint64 rss = rssKiB(pid);
            if (s >= awayFrom && s < awayTo)
                highestAway = std::max(highestAway, rss);
            // Drained: a minute after the broker came back (the buffer goes out in seconds).
            if (s == std::min(rssSeconds - 1, awayTo + 60))
                drained = rss;
            end = rss;
        }
        std::printf("resident memory over %d s, broker away from %d s to %d s: start %lld KiB, highest "
                    "away %lld KiB, drained %lld KiB, end %lld KiB\n",
                    rssSeconds, awayFrom, awayTo, (long long)start, (long long)highestAway, (long long)drained,
                    (long long)end);
        ok &= bench::report("flat within 5 % once drained", drained > 0 && std::abs(double(end - drained)) <= 0.05 * double(drained));
    }
    daemon.terminate();
    daemon.waitForFinished(10000);

    if (seconds > 0) {
        const double ctl = ctlCpuPer1000(devices, std::max(5, seconds / 2));
        std::printf("peer: the same lines read by qt6400ctl --watch 0 (no MQTT, one module a line): "
                    "%.2f %% of one core per 1000 readings/s\n", ctl);
    }
    if (outputsSeconds > 0) {
        sims.clear();
        ok &= outputsPart(broker.url(), outputsSeconds);
    }
    return ok ? 0 : 1;
}
