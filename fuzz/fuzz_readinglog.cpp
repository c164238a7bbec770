// SPDX-License-Identifier: GPL-3.0-or-later
// A readings log as any bytes the operator may open in the trend window. The reader may refuse
// the file or skip rows; it must not crash, hang or read outside the bytes, and the rows it
// takes must not depend on how the bytes came in pieces.

#include "trend/logreader.h"

#include <cstddef>
#include <cstdint>

namespace {

struct Outcome {
    bool foreign = false;
    qint64 rows = 0;
    qint64 skipped = 0;
    acquisition::TrendStore store;
};

void parse(const char *data, qsizetype size, qsizetype piece, Outcome &out)
{
    acquisition::LogParser parser(out.store);
    for (qsizetype at = 0; at < size; at += piece)
        parser.feed(data + at, std::min(piece, size - at));
    parser.finish();
    out.foreign = parser.foreign();
    out.rows = parser.rows();
    out.skipped = parser.skipped();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte is the size of the pieces; the rest is the file.
    const qsizetype piece = 1 + data[0] % 97;
    const char *file = reinterpret_cast<const char *>(data + 1);
    const qsizetype length = qsizetype(size - 1);

    Outcome whole;
    parse(file, length, std::max<qsizetype>(1, length), whole);
    Outcome pieces;
    parse(file, length, piece, pieces);
    if (whole.foreign != pieces.foreign || whole.rows != pieces.rows || whole.skipped != pieces.skipped)
        __builtin_trap();
    if (whole.store.readings() != whole.rows || whole.rows > length / 20 + 1)
        __builtin_trap();
    for (std::size_t s = 0; s < whole.store.series().size(); ++s) {
        if (whole.store.series()[s].timesMs != pieces.store.series()[s].timesMs
            || whole.store.series()[s].values != pieces.store.series()[s].values)
            __builtin_trap();
    }
    whole.store.sortSeries();
    return 0;
}
