// SPDX-License-Identifier: GPL-3.0-or-later
// comm.set, ports.set and ModSet.set as any bytes a folder may hold. A reader may refuse them;
// it must not crash, hang or read outside the file, and what it accepts must format again.

#include "files/modulesettings.h"
#include "files/commsettings.h"
#include "wire/portmap.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Raw data over the fuzzer's own buffer: a read past the end is a heap overflow.
    const QByteArray content = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));

    if (const auto comm = rtu::parseCommSettings(content)) {
        const auto again = rtu::parseCommSettings(rtu::formatCommSettings(*comm));
        if (!again || again->PortNumber != comm->PortNumber || again->BaudRate != comm->BaudRate)
            __builtin_trap();
    }

    const QMap<int, QString> ports = rtu::parsePortMap(content);
    for (auto it = ports.cbegin(); it != ports.cend(); ++it) {
        if (it.key() < 1 || it.key() > 25)
            __builtin_trap();
        (void)rtu::deviceForPort(it.key(), ports);
    }

    if (const auto module = rtu::parseModuleSettings(content)) {
        const auto again = rtu::parseModuleSettings(rtu::formatModuleSettings(*module));
        if (!again || again->ChannelCount != module->ChannelCount
            || again->DefaultAddress != module->DefaultAddress
            || again->MaxSensors != module->MaxSensors || again->ModuleCount != module->ModuleCount)
            __builtin_trap();
    }
    return 0;
}
