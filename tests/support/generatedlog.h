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

} // namespace testsupport
