// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/commsettings.h"

#include "numbers/numbertext.h"
#include "files/regularfile.h"
#include "files/savefile.h"

#include <QDir>
#include <QFile>
#include <limits>

namespace rtu {

namespace {

// Where the field starting at `from` ends: at a comma, at a line end, or at the end.
qsizetype fieldEnd(const QByteArray &content, qsizetype from)
{
    qsizetype end = from;
    while (end < content.size() && content[end] != ',' && content[end] != '\n' && content[end] != '\r')
        ++end;
    return end;
}

// After a field: one comma, or one line end (CR LF, LF or CR).
qsizetype skipSeparator(const QByteArray &content, qsizetype at)
{
    if (at >= content.size())
        return at;
    if (content[at] == '\r' && at + 1 < content.size() && content[at + 1] == '\n')
        return at + 2;
    return at + 1;
}

} // namespace

std::optional<CommSettings> parseCommSettings(const QByteArray &content)
{
    const qsizetype firstEnd = fieldEnd(content, 0);
    const qsizetype secondStart = skipSeparator(content, firstEnd);
    if (secondStart == firstEnd)
        return std::nullopt; // nothing after the first field
    const auto port = shortNumber(content.mid(0, firstEnd));
    const auto baud = shortNumber(content.mid(secondStart, fieldEnd(content, secondStart) - secondStart));
    if (!port || !baud)
        return std::nullopt;
    return CommSettings{*port, *baud};
}

std::optional<CommSettings> readCommSettings(const QString &path, QString *refused)
{
    QFile file(path);
    if (!openToRead(file, refused))
        return std::nullopt;
    // The file is one short line; anything far longer is not ours.
    return parseCommSettings(file.read(4096));
}

QByteArray formatCommSettings(const CommSettings &settings)
{
    return QByteArray::number(settings.PortNumber) + ',' + QByteArray::number(settings.BaudRate)
        + "\r\n";
}

bool writeCommSettings(const QString &path, const CommSettings &settings)
{
    return saveWhole(path, formatCommSettings(settings));
}


} // namespace rtu
