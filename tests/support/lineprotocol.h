// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// An independent reader of what the tools write in the InfluxDB line protocol.

#include <QMap>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace testsupport {

// A small reader of the InfluxDB line protocol: measurement and tags, fields, nanoseconds;
// backslash escapes taken out. Integer fields end in i. Empty name on a line it cannot read.
struct InfluxPoint {
    QString measurement;
    QMap<QString, QString> tags;
    QMap<QString, qint64> integers;
    QMap<QString, double> floats;
    qint64 nanoseconds = 0;
};

// Splits at each unescaped sep; the escapes are kept for the next split.
inline QStringList splitUnescaped(const QString &text, QChar sep, int most = -1)
{
    QStringList parts{QString()};
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('\\') && i + 1 < text.size()) {
            parts.last() += text[i];
            parts.last() += text[++i];
        } else if (text[i] == sep && (most < 0 || parts.size() < most)) {
            parts.append(QString());
        } else {
            parts.last() += text[i];
        }
    }
    return parts;
}

inline QString unescaped(QString text)
{
    static const QRegularExpression escape(QStringLiteral(R"(\\(.))"));
    return text.replace(escape, QStringLiteral("\\1"));
}

inline InfluxPoint parseInfluxLine(const QString &line)
{
    InfluxPoint point;
    const QStringList parts = splitUnescaped(line, QLatin1Char(' '));
    if (parts.size() != 3)
        return {};
    const QStringList series = splitUnescaped(parts[0], QLatin1Char(','));
    for (qsizetype i = 1; i < series.size(); ++i) {
        const QStringList tag = splitUnescaped(series[i], QLatin1Char('='), 2);
        if (tag.size() != 2)
            return {};
        point.tags.insert(unescaped(tag[0]), unescaped(tag[1]));
    }
    for (const QString &field : splitUnescaped(parts[1], QLatin1Char(','))) {
        const QStringList kv = splitUnescaped(field, QLatin1Char('='), 2);
        if (kv.size() != 2)
            return {};
        bool ok = false;
        if (kv[1].endsWith(QLatin1Char('i')))
            point.integers.insert(unescaped(kv[0]), kv[1].chopped(1).toLongLong(&ok));
        else
            point.floats.insert(unescaped(kv[0]), kv[1].toDouble(&ok));
        if (!ok)
            return {};
    }
    bool ok = false;
    point.nanoseconds = parts[2].toLongLong(&ok);
    if (ok)
        point.measurement = unescaped(series[0]);
    return point;
}

} // namespace testsupport
