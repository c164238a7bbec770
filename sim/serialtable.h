// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The module's position tables: for each channel, the ROM code stored at positions 1 to 100,
// and the text file that keeps them between runs:
//     channel,position,"28 FF 12 34 56 78 9A BC"<CR><LF>
// one line per stored position, in channel and then position order.

#include <QByteArray>
#include <QMap>
#include <QPair>
#include <QString>

namespace sim {

constexpr int MaxPosition = 100;

class SerialTables {
public:
    // An empty position answers eight zero bytes.
    QByteArray at(int channel, int position) const;
    void store(int channel, int position, const QByteArray &rom);
    int storedCount(int channel) const;
    bool operator==(const SerialTables &other) const { return roms_ == other.roms_; }

    // Fills positions 1..perChannel of channels 1..channels from one seeded generator.
    static SerialTables generated(int channels, int perChannel, quint64 seed);

    // The whole file, or an error naming the first bad line; a file that does not parse is
    // never taken for an empty one (it would be overwritten by the next change).
    static SerialTables parse(const QByteArray &content, QString *error);
    QByteArray serialize() const;

    bool load(const QString &path, QString *error);
    bool save(const QString &path, QString *error) const;

private:
    QMap<QPair<int, int>, QByteArray> roms_;
};

} // namespace sim
