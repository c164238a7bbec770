// SPDX-License-Identifier: GPL-3.0-or-later
#include "generatedlog.h"

#include "acquisition/readinglog.h"
#include "trend/trendstore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <cmath>
#include <numbers>

namespace testsupport {

namespace {

// Builds readings logs from arithmetic instead of from modules. generateDay computes each reading
// from channel, sensor and time of day and carries one noise state through its loops, so equal
// arguments give equal readings. writeHostileLog repeats one timestamp over rows spread across
// many series, or follows the header with random bytes. Both return an empty GeneratedDay when the
// file cannot be opened.
constexpr qsizetype FlushBytes = 8 << 20;
constexpr double SecondsPerDay = 86400;

// In hundredths of a degree: freezer positions fall in -2499..-1000, the others in 1500..3999.
// Channel 1 sensor 5 gives -1000 - 1350 = -2350, that is -23.50 degrees.
int base(int channel, int sensor)
{
    // Every fifth position sits in a freezer, as in the simulator.
    if (sensor % 5 == 0)
        return -1000 - (channel * 700 + sensor * 130) % 1500;
    return 1500 + (channel * 3100 + sensor * 1700) % 2500;
}

// Each call moves noise on by one step, wrapping at 32 bits, so a reading depends on how many
// calls came before it: another loop order in generateDay gives another log.
int hundredthsAt(int channel, int sensor, double seconds, quint32 &noise)
{
    const double day = 200 * std::sin(2 * std::numbers::pi * seconds / SecondsPerDay - channel);
    const double swing = 50 * std::sin(2 * std::numbers::pi * seconds / 600 + sensor);
    noise = noise * 1664525u + 1013904223u;
    // The upper 16 bits modulo 21, less 10, give -10..10: at most a tenth of a degree either way.
    const int jitter = int(noise >> 16) % 21 - 10;
    // Channel 1 position 7 starts to drift at 13:00: half a degree an hour.
    const double drift = channel == 1 && sensor == 7 && seconds > 13 * 3600
                             ? (seconds - 13 * 3600) / 3600 * 50
                             : 0;
    return base(channel, sensor) + int(day + swing + drift) + jitter;
}

// From 03:10:00 up to, but not including, 03:25:00.
bool lineDown(double seconds)
{
    return seconds >= 3 * 3600 + 600 && seconds < 3 * 3600 + 1500;
}

} // namespace

GeneratedDay generateDay(const QString &folder, const QDate &day, int channels, int sensors,
                         int reads, int periodMs)
{
    GeneratedDay out;
    QDir().mkpath(folder);
    out.path = QDir(folder).filePath(acquisition::readingsLogName(day));
    QFile file(out.path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    QByteArray buffer = QByteArray(acquisition::Utf8Bom) + acquisition::LogHeader + "\r\n";
    const QDateTime midnight(day, QTime(0, 0));
    quint32 noise = 12345;
    for (int read = 0; read < reads; ++read) {
        for (int channel = 1; channel <= channels; ++channel) {
            // Read 1 of channel 10 at a 3000 ms period falls at 3000 + 2700 = 5700 ms after
            // midnight.
            const qint64 ms = qint64(read) * periodMs + qint64(channel - 1) * 300;
            const double seconds = ms / 1000.0;
            if (lineDown(seconds))
                continue;
            const QByteArray time = acquisition::logTimeText(midnight.addMSecs(ms));
            for (int sensor = 1; sensor <= sensors; ++sensor) {
                const int h = hundredthsAt(channel, sensor, seconds, noise);
                // A negative value is stored as 16-bit two's complement: -2350 becomes 63186.
                const quint16 raw = channel == 1 && sensor == 4 ? 0xFFFF : quint16(h < 0 ? 65536 + h : h);
                acquisition::appendLogRow(buffer, time, 1, channel, sensor, raw);
                ++out.rows;
            }
        }
        // Checked once per read, after all channels, so the buffer can pass FlushBytes by up to
        // one read's rows.
        if (buffer.size() >= FlushBytes) {
            file.write(buffer);
            out.bytes += buffer.size();
            buffer.clear();
        }
    }
    file.write(buffer);
    out.bytes += buffer.size();
    return file.flush() ? out : GeneratedDay{};
}

GeneratedDay writeHostileLog(const QString &path, HostileLog kind, int rows)
{
    QByteArray out = QByteArray(acquisition::Utf8Bom) + acquisition::LogHeader + "\r\n";
    const QByteArray time = "2026-12-31T10:00:00.000+08:00";
    if (kind == HostileLog::Garbage) {
        QRandomGenerator random(20261231);
        QByteArray noise(qsizetype(rows) * 48, Qt::Uninitialized);
        // 48 bytes a row is a multiple of four, so whole quint32 values fill the array exactly;
        // the fixed seed repeats the same bytes each run.
        random.fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
        out += noise;
    }
    constexpr int Sensors = acquisition::HighestSensor + 1;
    // Indices wrap: scattered sensors start again at row 65536, while row 513 of
    // TopSensorEverywhere is address 2, channel 1.
    for (int i = 0; kind != HostileLog::Garbage && i < rows; ++i) {
        if (kind == HostileLog::ScatteredSensors)
            acquisition::appendLogRow(out, time, 1, 1, i % 65536, 2500);
        else if (kind == HostileLog::TopSensorEverywhere)
            acquisition::appendLogRow(out, time, (i >> 8) & 0xFF, i & 0xFF, 65535, 2500);
        else
            acquisition::appendLogRow(out, time, (i / Sensors / 256) & 0xFF, (i / Sensors) & 0xFF,
                                      i % Sensors, 2500);
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size())
        return {};
    return {path, kind == HostileLog::Garbage ? 0 : rows, out.size()};
}

} // namespace testsupport
