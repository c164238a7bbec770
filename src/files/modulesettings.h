// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// ModSet.set: channels per module, default device address, sensors per channel, module count.

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <optional>

namespace rtu {

struct ModuleSettings {
    qint16 ChannelCount = 0;
    qint16 DefaultAddress = 0;
    qint16 MaxSensors = 0;
    qint16 ModuleCount = 0;
};

// Four whole numbers separated by commas on the first line. Missing or unreadable file, a
// missing field or a value outside signed 16 bits: nullopt; as readCommSettings(), *refused
// names a FIFO, a device or a folder in the file's place.
std::optional<ModuleSettings> readModuleSettings(const QString &path, QString *refused = nullptr);
std::optional<ModuleSettings> parseModuleSettings(const QByteArray &content);

// "<channels>,<address>,<sensors>,<modules>\r\n", replacing the file through a temporary file
// and a rename; false when it cannot be written (the old file stays as it was).
QByteArray formatModuleSettings(const ModuleSettings &settings);
bool writeModuleSettings(const QString &path, const ModuleSettings &settings);

} // namespace rtu
