// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// comm.set: the port number and baud rate the window opens with.

#include <QString>
#include <QtGlobal>
#include <optional>

namespace rtu {

struct CommSettings {
    qint16 PortNumber = 0;
    qint16 BaudRate = 0;
};

// Reads "<port>,<baud>": two whole numbers separated by a comma or a line end; blanks around a
// field are ignored. Missing file,
// unreadable file, a missing field, text that is not a whole number or a value outside signed
// 16 bits: nullopt. A FIFO, a device or a folder in the file's place is never read: nullopt, and
// *refused (when given) says what stood there.
std::optional<CommSettings> readCommSettings(const QString &path, QString *refused = nullptr);
std::optional<CommSettings> parseCommSettings(const QByteArray &content);

// Replaces the file with "<port>,<baud>\r\n" through a temporary file and a rename.
// Returns false (and leaves the old file as it was) when it cannot be written.
bool writeCommSettings(const QString &path, const CommSettings &settings);
QByteArray formatCommSettings(const CommSettings &settings);

} // namespace rtu
