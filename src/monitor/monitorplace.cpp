// SPDX-License-Identifier: GPL-3.0-or-later
#include "monitor/monitorplace.h"

#include "files/regularfile.h"
#include "files/savefile.h"

#include <QFile>
#include <QList>

namespace app {

namespace {

// No screen is this large; a larger number is a damaged file, not a place.
constexpr int Limit = 100000;
// The longest valid line, with two negative positions, is 27 bytes with its line end, so this cap
// cuts off nothing that could parse.
constexpr qint64 MaxFileBytes = 256;

} // namespace

QString monitorPlaceFile(const rtu::FileLayout &files)
{
    return files.settingsPath(QStringLiteral("monitor.set"));
}

// Only the first line counts, with or without a carriage return. It must hold exactly four whole
// numbers, x, y, width and height; spaces around them are allowed.
std::optional<QRect> parseWindowPlace(const QByteArray &content)
{
    QByteArray line = content;
    const qsizetype end = line.indexOf('\n');
    if (end >= 0)
        line.truncate(end);
    if (line.endsWith('\r'))
        line.chop(1);
    const QList<QByteArray> fields = line.split(',');
    if (fields.size() != 4)
        return std::nullopt;
    int values[4] = {};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = fields[i].trimmed().toInt(&ok);
        // Both bounds are exclusive. Negative positions pass, since a screen may lie left of or
        // above the main one; sizes must be positive, as checked below.
        if (!ok || values[i] <= -Limit || values[i] >= Limit)
            return std::nullopt;
    }
    if (values[2] <= 0 || values[3] <= 0)
        return std::nullopt;
    return QRect(values[0], values[1], values[2], values[3]);
}

std::optional<QRect> readWindowPlace(const QString &path, QString *refused)
{
    QFile file(path);
    if (!rtu::openToRead(file, refused))
        return std::nullopt;
    // Content that does not parse gives no place, and nothing here writes a reason to refused for
    // it.
    return parseWindowPlace(file.read(MaxFileBytes));
}

bool writeWindowPlace(const QString &path, const QRect &place)
{
    const QByteArray line = QByteArray::number(place.x()) + ',' + QByteArray::number(place.y())
        + ',' + QByteArray::number(place.width()) + ',' + QByteArray::number(place.height()) + "\r\n";
    return rtu::saveWhole(path, line);
}

} // namespace app
