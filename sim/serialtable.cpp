// SPDX-License-Identifier: GPL-3.0-or-later
#include "serialtable.h"

#include "onewire.h"
#include "files/savefile.h"

#include <QFile>
#include <QList>

namespace sim {

// Holds the stored ROM codes in a map and carries them to and from the text file. Loading runs the
// file through parse, which checks each line with parseLine before storing it; saving writes what
// serialize returns. The map sorts by the channel and position pair, which gives the file its line
// order without a separate sort.
QByteArray SerialTables::at(int channel, int position) const
{
    return roms_.value({channel, position}, QByteArray(RomSize, '\0'));
}

void SerialTables::store(int channel, int position, const QByteArray &rom)
{
    roms_.insert({channel, position}, rom);
}

int SerialTables::storedCount(int channel) const
{
    int count = 0;
    for (auto it = roms_.keyBegin(); it != roms_.keyEnd(); ++it)
        count += it->first == channel;
    return count;
}

SerialTables SerialTables::generated(int channels, int perChannel, quint64 seed)
{
    SerialTables tables;
    RomGenerator generator(seed);
    // The nesting fixes which draw lands where: with 16 per channel, position 1 of channel 2 gets
    // the 17th code. Another loop order or fill would give other tables for the same seed.
    for (int channel = 1; channel <= channels; ++channel)
        for (int position = 1; position <= qMin(perChannel, MaxPosition); ++position)
            tables.store(channel, position, generator.next());
    return tables;
}

namespace {

bool parseLine(const QByteArray &line, int *channel, int *position, QByteArray *rom)
{
    const QList<QByteArray> fields = line.split(',');
    if (fields.size() != 3)
        return false;
    bool okChannel = false;
    bool okPosition = false;
    *channel = fields[0].trimmed().toInt(&okChannel);
    *position = fields[1].trimmed().toInt(&okPosition);
    const QByteArray quoted = fields[2].trimmed();
    // The size test refuses a lone quote, which would count as both the opening and the closing
    // one.
    if (!okChannel || !okPosition || *channel < 1 || *channel > 255 || *position < 1
        || *position > MaxPosition || quoted.size() < 2 || !quoted.startsWith('"')
        || !quoted.endsWith('"'))
        return false;
    const auto parsed = parseRom(QString::fromLatin1(quoted.mid(1, quoted.size() - 2)));
    if (!parsed)
        return false;
    *rom = *parsed;
    return true;
}

} // namespace

SerialTables SerialTables::parse(const QByteArray &content, QString *error)
{
    SerialTables tables;
    const QList<QByteArray> lines = content.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        // Trimming removes the CR left by splitting at LF, so both line endings are read.
        const QByteArray line = lines[i].trimmed();
        if (line.isEmpty())
            continue;
        int channel = 0;
        int position = 0;
        QByteArray rom;
        if (!parseLine(line, &channel, &position, &rom)) {
            *error = QStringLiteral("line %1 is not channel,position,\"8 hex bytes\": %2")
                         .arg(i + 1)
                         .arg(QString::fromLatin1(line));
            return {};
        }
        // When a position appears twice, the later line wins.
        tables.store(channel, position, rom);
    }
    // load() takes an empty error as success, so an old message must not survive here.
    error->clear();
    return tables;
}

QByteArray SerialTables::serialize() const
{
    QByteArray out;
    for (auto it = roms_.cbegin(); it != roms_.cend(); ++it)
        out += QByteArray::number(it.key().first) + ',' + QByteArray::number(it.key().second)
            + ",\"" + romText(it.value()).toLatin1() + "\"\r\n";
    return out;
}

// A file that cannot be opened leaves the tables unchanged; one that does not parse leaves them
// empty.
bool SerialTables::load(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return false;
    }
    *this = parse(file.readAll(), error);
    return error->isEmpty();
}

bool SerialTables::save(const QString &path, QString *error) const
{
    return rtu::saveWhole(path, serialize(), error);
}

} // namespace sim
