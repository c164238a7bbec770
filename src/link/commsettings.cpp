#include "link/commsettings.h"

#include "link/savefile.h"

#include <QDir>
#include <QFile>
#include <limits>

namespace rtu {

namespace {

// A whole decimal number with an optional sign that fits signed 16 bits.
std::optional<qint16> shortNumber(const QByteArray &field)
{
    const QByteArray text = field.trimmed();
    if (text.isEmpty() || text.size() > 8)
        return std::nullopt;
    for (int i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool sign = i == 0 && (c == '+' || c == '-') && text.size() > 1;
        if (!sign && (c < '0' || c > '9'))
            return std::nullopt;
    }
    const long value = text.toLong();
    if (value < std::numeric_limits<qint16>::min() || value > std::numeric_limits<qint16>::max())
        return std::nullopt;
    return qint16(value);
}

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

std::optional<CommSettings> readCommSettings(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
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

QMap<int, QString> parsePortMap(const QByteArray &content)
{
    QMap<int, QString> map;
    for (QByteArray line : content.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        const qsizetype comma = line.indexOf(',');
        if (comma < 0)
            continue;
        const auto n = shortNumber(line.left(comma));
        const QString device = QString::fromLocal8Bit(line.mid(comma + 1).trimmed());
        // Only absolute device paths: a relative one would depend on the working folder.
        if (!n || *n < 1 || *n > 25 || !device.startsWith(QLatin1Char('/')))
            continue;
        bool control = false;
        for (QChar c : device)
            control = control || c.category() == QChar::Other_Control;
        if (!control)
            map.insert(*n, device);
    }
    return map;
}

QMap<int, QString> readPortMap(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return parsePortMap(file.read(64 * 1024));
}

QString deviceForPort(int n, const QMap<int, QString> &portMap)
{
    return portMap.value(n, QStringLiteral("/dev/ttyS%1").arg(n - 1));
}

} // namespace rtu
