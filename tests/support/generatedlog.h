// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A made-up day of the ten-channel loop as the readings log would hold it, for the benchmark
// and the screenshot: steady sensors with a daily swing, freezer positions, one absent sensor,
// one that drifts in the afternoon, and a quarter of an hour with the line down.

#include <QDate>
#include <QString>

namespace testsupport {

struct GeneratedDay {
    QString path;
    qint64 rows = 0;
    qint64 bytes = 0;
};

// Writes folder/readings-<day>.csv: reads of every channel one period apart from local
// midnight (channel c 300 ms after channel c - 1), registers 1..sensors of each.
GeneratedDay generateDay(const QString &folder, const QDate &day, int channels = 10,
                         int sensors = 26, int reads = 28800, int periodMs = 3000);

// Logs that ask more of the trend window than any module's reads bring: well-formed row by row
// but one, and that one mostly garbage.
enum class HostileLog {
    ScatteredSensors,    // one address and channel, sensors 0, 1, 2 ... rows - 1
    TopSensorEverywhere, // address and channel pairs one after the other, each at sensor 65535
    ManySeries,          // every row a series of its own: every sensor a read can bring of channel
                         // after channel
    Garbage,             // the header, then rows × 48 random bytes
};

// Writes path: rows rows of one time.
GeneratedDay writeHostileLog(const QString &path, HostileLog kind, int rows);

} // namespace testsupport
