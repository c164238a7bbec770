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

// ports.set: lines "n,device" (n from 1 to 25, device an absolute path), CR LF or LF, blanks
// around a field ignored; a later line for the same n wins; malformed lines are skipped.
QMap<int, QString> parsePortMap(const QByteArray &content);
QMap<int, QString> readPortMap(const QString &path);

// The device that port n opens on Linux: the ports.set entry, else /dev/ttyS<n-1>. (On Windows
// port n is COMn; SerialComm decides which rule applies.)
QString deviceForPort(int n, const QMap<int, QString> &portMap);

} // namespace rtu
