// SPDX-License-Identifier: GPL-3.0-or-later
#include "wire/portmap.h"

#include "files/regularfile.h"
#include "files/savefile.h"
#include "numbers/numbertext.h"
#include "wire/netaddress.h"

#include <QDir>
#include <QFile>

namespace rtu {

namespace {

// ports.set is a few short lines; a file far larger is not one.
constexpr qint64 MaxPortMapBytes = 64 * 1024;

bool plainAbsolute(const QString &device)
{
    if (!device.startsWith(QLatin1Char('/')))
        return false;
    for (QChar c : device) {
        if (c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

// A device path, or the address of a network link in its checked form.
bool plainEntry(const QString &device)
{
    return isNetAddress(device) ? parseNetAddress(device).has_value() : plainAbsolute(device);
}

struct PortLine {
    int n = 0;
    QString device;
};

// One line of ports.set without its line end; nullopt for a line that maps nothing.
std::optional<PortLine> parsePortLine(const QByteArray &line)
{
    const qsizetype comma = line.indexOf(',');
    if (comma < 0)
        return std::nullopt;
    const auto n = shortNumber(line.left(comma));
    const QString device = QString::fromLocal8Bit(line.mid(comma + 1).trimmed());
    // Only absolute device paths: a relative one would depend on the working folder.
    if (!n || *n < 1 || *n > MaxPortNumber || !plainEntry(device))
        return std::nullopt;
    return PortLine{*n, device};
}

QByteArray withoutLineEnd(QByteArray line)
{
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

} // namespace

bool isPortMapDevice(const QString &device)
{
    // Reading trims the field: blanks around the path would not come back.
    return plainEntry(device) && device == device.trimmed();
}

QMap<int, QString> parsePortMap(const QByteArray &content)
{
    QMap<int, QString> map;
    for (const QByteArray &line : content.split('\n')) {
        if (const auto entry = parsePortLine(withoutLineEnd(line)))
            map.insert(entry->n, entry->device);
    }
    return map;
}

QByteArray withPortAssigned(const QByteArray &content, int n, const QString &device)
{
    const QByteArray lineEnd = content.contains('\n') && !content.contains("\r\n") ? "\n" : "\r\n";
    const QByteArray entry = QByteArray::number(n) + ',' + device.toLocal8Bit();
    // Split keeping each line's own end, so untouched lines come back byte for byte.
    QList<QByteArray> lines;
    for (qsizetype from = 0; from < content.size();) {
        const qsizetype end = content.indexOf('\n', from);
        const qsizetype next = end < 0 ? content.size() : end + 1;
        lines.append(content.mid(from, next - from));
        from = next;
    }
    // A later line for the same n wins: that one is the line to replace.
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        const QByteArray &line = lines[i];
        const bool ended = line.endsWith('\n');
        const QByteArray bare = withoutLineEnd(ended ? line.chopped(1) : line);
        const auto old = parsePortLine(bare);
        if (old && old->n == n) {
            lines[i] = entry + line.mid(bare.size());
            return lines.join();
        }
    }
    QByteArray result = content;
    if (!result.isEmpty() && !result.endsWith('\n'))
        result += lineEnd;
    return result + entry + lineEnd;
}

bool assignPort(const QString &path, int n, const QString &device, QString *error)
{
    if (n < 1 || n > MaxPortNumber || !isPortMapDevice(device))
        return false;
    QByteArray content;
    QFile old(path);
    FileRefusal refusal;
    if (openToRead(old, &refusal)) {
        if (old.size() > MaxPortMapBytes)
            return false;
        content = old.readAll();
        old.close();
    } else if (refusal.kind != FileKind::Missing) {
        if (error)
            *error = refusal.text(path);
        return false;
    }
    return saveWhole(path, withPortAssigned(content, n, device), error);
}

QMap<int, QString> readPortMap(const QString &path, QString *refused)
{
    QFile file(path);
    if (!openToRead(file, refused))
        return {};
    return parsePortMap(file.read(MaxPortMapBytes));
}

QString deviceForPort(int n, const QMap<int, QString> &portMap)
{
    return portMap.value(n, QStringLiteral("/dev/ttyS%1").arg(n - 1));
}

QString deviceOfPort(int n, const QString &portsFile)
{
    const QMap<int, QString> map = readPortMap(portsFile);
#ifdef Q_OS_WIN
    const QString mapped = map.value(n);
    return isNetAddress(mapped) ? mapped : QStringLiteral("COM%1").arg(n);
#else
    return deviceForPort(n, map);
#endif
}

} // namespace rtu
