// SPDX-License-Identifier: GPL-3.0-or-later
#include "faults.h"

namespace sim {

QList<Piece> shape(const QByteArray &reply, const Faults &faults)
{
    if (faults.silent || reply.isEmpty())
        return {};
    QByteArray bytes = reply;
    if (faults.badCrc && bytes.size() >= 2)
        bytes[bytes.size() - 2] = char(~quint8(bytes[bytes.size() - 2]));
    bytes.chop(qMin<qsizetype>(qMax(faults.truncate, 0), bytes.size()));
    if (bytes.isEmpty())
        return {};
    const int pieces = qBound(1, faults.split, int(bytes.size()));
    QList<Piece> out;
    qsizetype from = 0;
    for (int i = 0; i < pieces; ++i) {
        // Equal pieces, the earlier ones one byte longer when the length does not divide.
        const qsizetype size = bytes.size() / pieces + (i < bytes.size() % pieces ? 1 : 0);
        out.append(Piece{i == 0 ? faults.delayMs : faults.gapMs, bytes.mid(from, size)});
        from += size;
    }
    return out;
}

} // namespace sim
