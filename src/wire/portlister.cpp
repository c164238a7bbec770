// SPDX-License-Identifier: GPL-3.0-or-later
#include "wire/portlister.h"

#include "wire/portmap.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QSerialPortInfo>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace rtu {

namespace {

// The device a name leads to, links resolved; empty when there is no character device there.
QString realDevice(const QString &name)
{
#ifdef Q_OS_WIN
    return name;
#else
    // The resolved path is the key under which the sources of a listing meet, so a by-id link and
    // a port number that lead to one device fill the same entry.
    const QString path = QFileInfo(name).canonicalFilePath();
    struct stat info {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISCHR(info.st_mode))
        return {};
    return path;
#endif
}

QString hex4(quint16 value)
{
    // Padded with zeros to four digits: 0x403 becomes "0403".
    return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0'));
}

void addSystemPorts(QMap<QString, PortEntry> &entries)
{
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
        const QString path = realDevice(info.systemLocation());
        if (path.isEmpty())
            continue;
        PortEntry &entry = entries[path];
        entry.path = path;
        entry.description = info.description();
        entry.manufacturer = info.manufacturer();
        entry.serialNumber = info.serialNumber();
        // Both identifiers must be there, or vidPid stays empty rather than half filled.
        if (info.hasVendorIdentifier() && info.hasProductIdentifier())
            entry.vidPid = hex4(info.vendorIdentifier()) + QLatin1Char(':') + hex4(info.productIdentifier());
    }
}

void addByIdLinks(QMap<QString, PortEntry> &entries, const QString &folder)
{
    if (folder.isEmpty())
        return;
    // The links point at device nodes, which QDir::Files alone would pass over; QDir::System
    // brings them in.
    const QFileInfoList links = QDir(folder).entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &link : links) {
        if (!link.isSymLink())
            continue;
        const QString path = realDevice(link.absoluteFilePath());
        if (path.isEmpty())
            continue;
        // Makes the entry when the system's enumeration did not have this device, and otherwise
        // adds to the one there.
        PortEntry &entry = entries[path];
        entry.path = path;
        // Sorted by name, so the first link of a device that has several stays, every time.
        if (entry.byIdName.isEmpty()) {
            entry.byIdName = link.fileName();
            entry.byIdPath = link.absoluteFilePath();
        }
    }
}

// Runs after the other two sources, because a number without a line in ports.set is only added to
// a device they have already put in the map. Several numbers may lead to one device; they are
// collected in ascending order.
void addPortNumbers(QMap<QString, PortEntry> &entries, const QString &settingsFolder)
{
    const QMap<int, QString> portMap = settingsFolder.isEmpty()
        ? QMap<int, QString>()
        : readPortMap(QDir(settingsFolder).filePath(QStringLiteral("ports.set")));
    for (int n = 1; n <= MaxPortNumber; ++n) {
#ifdef Q_OS_WIN
        const QString path = QStringLiteral("COM%1").arg(n);
        if (!entries.contains(path))
            continue;
#else
        const QString path = realDevice(deviceForPort(n, portMap));
        // A port number's default device is listed only when the system enumerates it; one that
        // ports.set names on purpose is listed whenever it is there.
        if (path.isEmpty() || (!portMap.contains(n) && !entries.contains(path)))
            continue;
#endif
        PortEntry &entry = entries[path];
        entry.path = path;
        entry.comNumbers.append(n);
    }
}

} // namespace

// Every failure gives -1 and leaves *file untouched: no folder, no such file, or content that is
// no number from 0 up. For /dev/ttyUSB0 only the last part of the path is used, giving
// <folder>/ttyUSB0/latency_timer.
int latencyTimer(const QString &folder, const QString &path, QString *file)
{
    const QString name = QDir(folder).filePath(QFileInfo(path).fileName() + QStringLiteral("/latency_timer"));
    QFile timer(name);
    // An empty folder is refused before the open, since QDir would take it as the current
    // directory.
    if (folder.isEmpty() || !timer.open(QIODevice::ReadOnly))
        return -1;
    bool ok = false;
    // The file's text ends in a line break, which trimmed() removes before the conversion: "16\n"
    // gives 16.
    const int ms = timer.read(16).trimmed().toInt(&ok);
    if (!ok || ms < 0)
        return -1;
    if (file)
        *file = name;
    return ms;
}

QString latencyRule()
{
    // In a udev rule == compares and a single = assigns, so the last term is the one that writes
    // the timer.
    return QStringLiteral(R"(ACTION=="add", SUBSYSTEM=="usb-serial", DRIVER=="ftdi_sio", ATTR{latency_timer}="1")");
}

QString PortLister::defaultLatencyFolder()
{
    return QStringLiteral("/sys/bus/usb-serial/devices");
}

QString PortLister::defaultByIdFolder()
{
    return QStringLiteral("/dev/serial/by-id");
}

// Builds the map anew at each call, so a device plugged in or removed shows at the next one.
QList<PortEntry> PortLister::list() const
{
    QMap<QString, PortEntry> entries;
    if (systemPorts_)
        addSystemPorts(entries);
    addByIdLinks(entries, byIdFolder_);
    addPortNumbers(entries, settingsFolder_);
    for (PortEntry &entry : entries)
        entry.latencyMs = latencyTimer(latencyFolder_, entry.path, &entry.latencyFile);
    // A QMap yields its values in key order, so the list is sorted by path as text: /dev/ttyUSB10
    // comes before /dev/ttyUSB2.
    return entries.values();
}

} // namespace rtu
