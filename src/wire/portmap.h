// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// ports.set: which device or network address a port number opens.

#include <QByteArray>
#include <QMap>
#include <QString>

namespace rtu {

// Port numbers run from COM1 to COM25.
constexpr int MaxPortNumber = 25;

// ports.set: lines "n,device" (n from 1 to 25, device an absolute path or a network address
// tcp://host:port or modbus-tcp://host[:port]), CR LF or LF, blanks around a field ignored; a
// later line for the same n wins; malformed lines are skipped.
QMap<int, QString> parsePortMap(const QByteArray &content);
// Read only from a regular file: a FIFO, a device or a folder in its place maps nothing, and
// *refused (when given) says what stood there.
QMap<int, QString> readPortMap(const QString &path, QString *refused = nullptr);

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
// device cannot stand in the file, or the file cannot be read or written, with why (when the
// file was the reason) in *error.
bool assignPort(const QString &path, int n, const QString &device, QString *error = nullptr);

// The device that port n opens on Linux: the ports.set entry, else /dev/ttyS<n-1>. (On Windows
// port n is COMn; SerialComm decides which rule applies.)
QString deviceForPort(int n, const QMap<int, QString> &portMap);

// The device or address that port n opens with the ports.set at portsFile: on Windows COMn
// unless ports.set gives it a network address, elsewhere deviceForPort. The one place that
// differs between the platforms.
QString deviceOfPort(int n, const QString &portsFile);

} // namespace rtu
