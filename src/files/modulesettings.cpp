// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/modulesettings.h"

#include "files/regularfile.h"
#include "files/savefile.h"

#include <QFile>
#include <QList>

namespace rtu {

// Loads and saves four signed 16-bit numbers kept as one line of comma-separated text. Reading
// opens the file through openToRead(), takes all its bytes and hands them to
// parseModuleSettings(); writing formats the struct and passes the bytes to saveWhole(). The
// parser and the formatter must keep the same field order, or saved values would come back in the
// wrong members.
std::optional<ModuleSettings> readModuleSettings(const QString &path, QString *refused)
{
    QFile file(path);
    if (!openToRead(file, refused))
        return std::nullopt;
    const QByteArray content = file.readAll();
    // readAll() returns the bytes it got even when a read fails, so without this check a cut
    // "8,1,16,12" could pass as 8,1,16,1.
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return parseModuleSettings(content);
}

std::optional<ModuleSettings> parseModuleSettings(const QByteArray &content)
{
    qsizetype end = content.indexOf('\n');
    QByteArray line = end < 0 ? content : content.left(end);
    if (line.endsWith('\r'))
        line.chop(1);
    const QList<QByteArray> fields = line.split(',');
    // Fields after the fourth are ignored: "8,1,16,4,9" gives 8, 1, 16, 4. Empty content splits
    // into one empty field and ends here.
    if (fields.size() < 4)
        return std::nullopt;
    qint16 values[4] = {};
    for (int k = 0; k < 4; ++k) {
        bool ok = false;
        values[k] = fields.at(k).trimmed().toShort(&ok);
        if (!ok)
            return std::nullopt;
    }
    return ModuleSettings{values[0], values[1], values[2], values[3]};
}

QByteArray formatModuleSettings(const ModuleSettings &settings)
{
    return QByteArray::number(settings.ChannelCount) + ',' + QByteArray::number(settings.DefaultAddress)
        + ',' + QByteArray::number(settings.MaxSensors) + ',' + QByteArray::number(settings.ModuleCount)
        + "\r\n";
}

bool writeModuleSettings(const QString &path, const ModuleSettings &settings)
{
    return saveWhole(path, formatModuleSettings(settings));
}

} // namespace rtu
