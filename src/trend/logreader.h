// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reads readings logs into a TrendStore, streaming: the bytes are parsed as they come, a row
// at a time, without a string per field. Tolerant of what a log can hold after a kill or a
// trip through other tools: a missing BOM, LF or CR LF, a row cut off at the end (dropped).
// A file whose first line is not the log's header is refused. Qt Core only.

#include "trend/trendstore.h"

#include <QByteArray>
#include <QString>

namespace acquisition {

class LogParser {
public:
    explicit LogParser(TrendStore &store) : store_(store) {}

    // False once the first line has shown a foreign header; later bytes are then ignored.
    bool feed(const char *data, qsizetype size);
    // Ends the file: a last line without its line end is a row cut off, and is dropped.
    void finish();

    bool foreign() const { return state_ == State::Foreign; }
    qint64 rows() const { return rows_; }
    // Lines that are no good row, the cut one included, and rows of a sensor no read can bring.
    qint64 skipped() const { return skipped_; }
    // Good rows of series the store had no room for (TrendStore::leftOut() counts the series).
    qint64 leftOut() const { return leftOut_; }

private:
    enum class State { Header, Rows, Foreign };
    enum class RowFate { Taken, Skipped, LeftOut };
    void line(const char *begin, const char *end);
    void header(const char *begin, const char *end);
    RowFate row(const char *begin, const char *end);
    bool timeOf(const char *begin, const char *end, qint64 &ms);

    TrendStore &store_;
    State state_ = State::Header;
    QByteArray carry_;        // a line begun in the previous chunk
    bool overlong_ = false;   // the carried line passed any row's length: skipped to its end
    QByteArray lastTime_;     // the rows of one reply share their time text
    qint64 lastTimeMs_ = 0;
    quint32 lastGroup_ = 0;   // address, channel and sensor of lastSeries_
    int lastSeries_ = -1;
    qint64 rows_ = 0;
    qint64 skipped_ = 0;
    qint64 leftOut_ = 0;
};

struct LogReadResult {
    bool ok = false;
    QString error;      // why the file was not read, naming it
    qint64 rows = 0;
    qint64 skipped = 0;
    qint64 leftOut = 0;
};

LogReadResult readReadingLog(const QString &path, TrendStore &store);

// Milliseconds since the epoch of an ISO 8601 time with an offset (+08:00, -03:30 or Z) and
// optional fraction; false for anything else. Exposed for tests.
bool parseLogTime(const char *begin, const char *end, qint64 &ms);

} // namespace acquisition
