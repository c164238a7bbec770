// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Deliberate faults of the simulated module, applied to the replies of the request kinds they
// are limited to: late, in pieces, cut short, with a wrong CRC, or not at all.

#include "module.h"

#include <QByteArray>
#include <QList>
#include <QSet>

namespace sim {

struct Faults {
    int delayMs = 0;       // before the first byte of a reply
    int split = 1;         // pieces a reply goes out in
    int gapMs = 20;        // between those pieces
    int truncate = 0;      // bytes dropped from the end
    bool badCrc = false;   // the CRC's low byte inverted
    bool silent = false;   // no reply at all (a request is still carried out)
    int times = -1;        // replies that get the faults; -1: all of them
    QSet<RequestKind> kinds; // empty: every kind

    bool appliesTo(RequestKind kind) const { return kinds.isEmpty() || kinds.contains(kind); }
};

struct Piece {
    int afterMs = 0; // after the previous piece (the first: after the request)
    QByteArray bytes;
};

// The pieces of a reply as the faults shape it; empty when nothing goes out.
QList<Piece> shape(const QByteArray &reply, const Faults &faults);

} // namespace sim
