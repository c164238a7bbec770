// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// comm.set (port number and baud rate) and ports.set (which device a port number opens).

#include <QMap>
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
// 16 bits: nullopt.
std::optional<CommSettings> readCommSettings(const QString &path);
std::optional<CommSettings> parseCommSettings(const QByteArray &content);

// Replaces the file with "<port>,<baud>\r\n" through a temporary file and a rename.
// Returns false (and leaves the old file as it was) when it cannot be written.
bool writeCommSettings(const QString &path, const CommSettings &settings);
QByteArray formatCommSettings(const CommSettings &settings);

// ports.set: lines "n,device" (n from 1 to 25, device an absolute path or a network address
// tcp://host:port or modbus-tcp://host[:port]), CR LF or LF, blanks around a field ignored; a
// later line for the same n wins; malformed lines are skipped.
QMap<int, QString> parsePortMap(const QByteArray &content);
QMap<int, QString> readPortMap(const QString &path);

// Whether device can stand as the device of a ports.set line and be read back the same: an
// absolute path without blanks around it and without control characters, or a well-formed
// network address.
bool isPortMapDevice(const QString &device);

// ports.set content with port n mapped to device: the line that decides n today is replaced in
// place, or one line is added at the end. Every other line stays byte for byte, and the file's
// own line end (CR LF unless it uses LF alone) ends the line.
QByteArray withPortAssigned(const QByteArray &content, int n, const QString &device);

// Maps port n to device in the ports.set at path through a temporary file and a rename; a
// missing file is created. False, with the file left as it was, when n is outside 1 to 25, the
// device cannot stand in the file, or the file cannot be read or written.
bool assignPort(const QString &path, int n, const QString &device);

// The device that port n opens on Linux: the ports.set entry, else /dev/ttyS<n-1>. (On Windows
// port n is COMn; SerialComm decides which rule applies.)
QString deviceForPort(int n, const QMap<int, QString> &portMap);

} // namespace rtu
