// SPDX-License-Identifier: GPL-3.0-or-later
#include "output.h"

#include "acquisition/readings.h"
#include "formats/json.h"

#include <cstdio>

namespace ctl {

namespace {

// The line protocol's escapes: a backslash before each of the characters given.
QString influxEscaped(const QString &text, QLatin1StringView special)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        // The characters in special differ by place: a measurement name needs only comma and space
        // escaped, while keys and tag values need the equals sign too, since it splits key from
        // value.
        if (special.contains(c))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

} // namespace

// Builds the line in protocol order: measurement, tags, a space, fields, a space, the time. Field
// values go in unescaped, so the caller must already have given them their protocol form. The
// closing line break lets printInflux simply append one result to the next.
QByteArray influxLine(const InfluxPoint &point)
{
    QString line = influxEscaped(point.measurement, QLatin1StringView(", "));
    for (const auto &[key, value] : point.tags)
        line += QLatin1Char(',') + influxEscaped(key, QLatin1StringView(",= ")) + QLatin1Char('=')
            + influxEscaped(value, QLatin1StringView(",= "));
    QStringList fields;
    for (const auto &[key, value] : point.fields)
        fields.append(influxEscaped(key, QLatin1StringView(",= ")) + QLatin1Char('=') + value);
    line += QLatin1Char(' ') + fields.join(QLatin1Char(',')) + QLatin1Char(' ')
        + QString::number(point.nanoseconds) + QLatin1Char('\n');
    return line.toUtf8();
}

QByteArray influxReading(const SensorReading &reading)
{
    // The empty result adds no line at all when printInflux appends it.
    if (reading.raw == acquisition::AbsentSensor)
        return {};
    // The suffix i makes raw an integer field; without it the protocol takes a number as a float.
    // The time is scaled from milliseconds, so 5 ms becomes 5000000 ns.
    return influxLine({QStringLiteral("qt6400"),
                       {{QStringLiteral("address"), QString::number(reading.address)},
                        {QStringLiteral("channel"), QString::number(reading.channel)},
                        {QStringLiteral("sensor"), QString::number(reading.sensor)}},
                       {{QStringLiteral("raw"), QString::number(reading.raw) + QLatin1Char('i')},
                        {QStringLiteral("value"), reading.value}},
                       reading.time.toMSecsSinceEpoch() * 1000000});
}

Printer::Printer(Format format, QStringList columns, bool streaming)
    : format_(format), columns_(std::move(columns)), streaming_(streaming)
{
}

// Standard output is normally block-buffered when it goes to a pipe or file; the flush lets a
// reader see each round of --watch as it is printed.
void Printer::write(const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

// Quotes a field only if it holds a comma, a quote or a line break, and doubles the quotes inside:
// a"b becomes "a""b".
QByteArray Printer::csvField(const QString &text)
{
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"'))
        && !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text.toUtf8();
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return '"' + quoted.toUtf8() + '"';
}

// Works in two passes, because no line can be laid out before the widest cell of each column is
// known. A column named raw that holds 2525 becomes four wide, not three.
QByteArray Printer::tableBlock(const QList<Row> &rows) const
{
    QList<qsizetype> widths;
    for (const QString &column : columns_)
        widths.append(column.size());
    const auto shown = [](const Cell &cell) { return cell.kind == Cell::Kind::Null ? cell.tableText : cell.text; };
    for (const Row &row : rows) {
        for (int i = 0; i < row.size() && i < widths.size(); ++i)
            widths[i] = qMax(widths[i], shown(row[i]).size());
    }
    // The header comes with a null row and is left-aligned throughout; in data rows the numbers
    // are right-aligned so that their digits line up.
    const auto line = [&](const QStringList &cells, const Row *row) {
        QString text;
        for (int i = 0; i < cells.size(); ++i) {
            const bool right = row && (*row)[i].kind == Cell::Kind::Number;
            // A cell beyond the named columns has width 0, and justifying to 0 leaves its text
            // whole.
            const qsizetype width = i < widths.size() ? widths[i] : 0;
            text += (i ? QStringLiteral("  ") : QString())
                + (right ? cells[i].rightJustified(width) : cells[i].leftJustified(width));
        }
        // Drops the padding after the last column.
        while (text.endsWith(QLatin1Char(' ')))
            text.chop(1);
        return (text + QLatin1Char('\n')).toUtf8();
    };
    QByteArray out = line(columns_, nullptr);
    for (const Row &row : rows) {
        QStringList cells;
        for (const Cell &cell : row)
            cells.append(shown(cell));
        out += line(cells, &row);
    }
    return out;
}

// A null cell becomes an empty field; its tableText is for the table alone.
QByteArray Printer::csvRows(const QList<Row> &rows) const
{
    QByteArray out;
    for (const Row &row : rows) {
        QByteArrayList fields;
        for (const Cell &cell : row)
            fields.append(cell.kind == Cell::Kind::Null ? QByteArray() : csvField(cell.text));
        out += fields.join(',') + '\n';
    }
    return out;
}

// Pairs cells with columns by index, so a row must keep the order of the columns given to the
// constructor. Digits are handed over as text and do not pass through a double here.
QByteArray Printer::jsonObject(const Row &row) const
{
    rtu::JsonObject object;
    for (int i = 0; i < row.size() && i < columns_.size(); ++i) {
        const Cell &cell = row[i];
        const QByteArray key = columns_[i].toUtf8();
        if (cell.kind == Cell::Kind::Null)
            object.null(key);
        else if (cell.kind == Cell::Kind::Number)
            object.decimal(key, cell.text.toLatin1());
        else
            object.text(key, cell.text.toUtf8());
    }
    return object.bytes();
}

void Printer::print(const QList<Row> &rows)
{
    QByteArray out;
    switch (format_) {
    case Format::Table:
        // Every later round is set off by an empty line and repeats the header, with widths
        // measured afresh.
        if (started_)
            out += '\n';
        out += tableBlock(rows);
        break;
    case Format::Csv:
        // Column names are joined without csvField, so they must hold no comma, quote or line
        // break.
        if (!started_)
            out += columns_.join(QLatin1Char(',')).toUtf8() + '\n';
        out += csvRows(rows);
        break;
    case Format::Json:
        for (const Row &row : rows) {
            // Streaming rows each end their own line and never touch jsonRows_. Otherwise the
            // first row opens the array and each later one starts with the comma: rows A and B
            // give "[", A, a comma, B, and finish adds the bracket.
            if (streaming_)
                out += jsonObject(row) + '\n';
            else
                out += (jsonRows_++ ? ",\n" : "[\n") + jsonObject(row);
        }
        break;
    }
    // Set even for a round without rows, whose header has then been written, so finish does not
    // print it again.
    started_ = true;
    write(out);
}

// A second call does nothing, so the JSON array cannot be closed twice.
void Printer::finish()
{
    if (finished_)
        return;
    finished_ = true;
    // Each row wrote its separator in front of itself, so only the closing bracket is left; with
    // no rows the whole empty array is written. Table and CSV get at least their header, by an
    // empty print.
    if (format_ == Format::Json && !streaming_)
        write(jsonRows_ ? "\n]\n" : "[]\n");
    else if (format_ != Format::Json && !started_)
        print({});
}

} // namespace ctl
