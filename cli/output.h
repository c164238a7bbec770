// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What qt6400ctl prints on standard output: rows of named columns as an aligned table, CSV or
// JSON, each block flushed as soon as it is written.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace ctl {

enum class Format { Table, Csv, Json };

struct Cell {
    enum class Kind { Number, Text, Null };
    Kind kind = Kind::Null;
    QString text;      // the number's digits or the text; empty for null
    QString tableText; // what the table shows for null
    static Cell number(qint64 value) { return {Kind::Number, QString::number(value), {}}; }
    static Cell decimal(const QString &digits) { return {Kind::Number, digits, {}}; }
    static Cell string(const QString &text) { return {Kind::Text, text, {}}; }
    static Cell null(const QString &shownInTable) { return {Kind::Null, {}, shownInTable}; }
};

using Row = QList<Cell>;

// One point of the InfluxDB line protocol: measurement,tag=value,... field=value,... time in
// nanoseconds. Tags and fields are written in the order given, escaped as the protocol wants;
// a field's value is written as given (2525i, 25.25).
struct InfluxPoint {
    QString measurement;
    QList<QPair<QString, QString>> tags;
    QList<QPair<QString, QString>> fields;
    qint64 nanoseconds = 0;
};
QByteArray influxLine(const InfluxPoint &point);

// One register of a good read reply, from which every format of read writes its row.
struct SensorReading {
    QDateTime time;
    int address = 0;
    int channel = 0;
    int sensor = 0;
    quint16 raw = 0;
    QString value; // the window decoder's text, two decimals
};

// The reading as a point "qt6400" with the tags address, channel and sensor and the fields raw
// (an integer) and value, at its time to the millisecond; nothing for an absent sensor, which
// has no reading, not 0.
QByteArray influxReading(const SensorReading &reading);

class Printer {
public:
    // streaming: rows come in rounds for as long as the command runs (--watch). CSV then has
    // its header once, JSON one object per line, the table a header over every round.
    Printer(Format format, QStringList columns, bool streaming = false);

    // One round of rows, written and flushed.
    void print(const QList<Row> &rows);
    // Closes what the format needs closed (the JSON array); nothing for an empty output.
    void finish();

    static QByteArray csvField(const QString &text);

private:
    QByteArray tableBlock(const QList<Row> &rows) const;
    QByteArray csvRows(const QList<Row> &rows) const;
    QByteArray jsonObject(const Row &row) const;
    static void write(const QByteArray &bytes);

    Format format_;
    QStringList columns_;
    bool streaming_ = false;
    bool started_ = false;
    bool finished_ = false;
    int jsonRows_ = 0;
};

} // namespace ctl
