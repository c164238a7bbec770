// SPDX-License-Identifier: GPL-3.0-or-later
// The serial-number import file as any bytes the operator may pick in the Open dialog. The
// reader may refuse or fail; it must not crash, hang or read outside the file, and it must keep
// to the 128 entries the table holds.

#include "serials/serialfile.h"
#include "serials/serialframes.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray content = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));

    serials::SerialTables tables;
    const serials::ImportOutcome outcome = serials::importSerials(content, tables);
    if (outcome.boxes.size() > 8)
        __builtin_trap();

    // What the write steps then make of the entries: split into bytes and framed.
    const int entries = qBound(0, int(tables.ImportedCount), serials::ImportedCapacity);
    for (int b = 1; b <= entries; ++b) {
        const QString entry = tables.importedSerial(b);
        (void)serials::serialFields(entry);
        if (const auto bytes = serials::serialBytes(entry))
            (void)serials::writeSerialRequest(1, 1, quint8(b), *bytes);
    }

    // The field reader alone, to its end.
    serials::FieldReader reader(QString::fromLocal8Bit(content));
    qsizetype fields = 0;
    while (reader.next()) {
        if (++fields > 2 * content.size() + 2)
            __builtin_trap(); // more fields than the file has delimiters: it never ends
    }
    return 0;
}
