// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/firststart.h"

#include "files/commsettings.h"
#include "files/modulesettings.h"

#include <QFile>
#include <QFileInfo>

namespace app {

namespace {

// The module settings a new installation starts with, the same file the build puts beside a
// program folder.
std::optional<rtu::ModuleSettings> shippedModuleSettings()
{
    QFile shipped(QStringLiteral(":/defaults/ModSet.set.default"));
    if (!shipped.open(QIODevice::ReadOnly))
        return std::nullopt;
    return rtu::parseModuleSettings(shipped.readAll());
}

bool writeCommDefault(const QString &path)
{
    return rtu::writeCommSettings(path, rtu::CommSettings{1, 19200});
}

bool writeModuleDefault(const QString &path)
{
    const auto module = shippedModuleSettings();
    return module && rtu::writeModuleSettings(path, *module);
}

struct DefaultFile {
    const char *name;
    bool (*write)(const QString &path);
};

// The two files without which the main window cannot start.
const DefaultFile kDefaults[] = {{"comm.set", writeCommDefault}, {"ModSet.set", writeModuleDefault}};

} // namespace

FirstStart prepareFiles(const rtu::FileLayout &files)
{
    FirstStart result;
    if (files.kind() != rtu::FileLayout::Kind::PerUser)
        return result;
    if (!files.makeFolders()) {
        result.ok = false;
        return result;
    }
    for (const DefaultFile &file : kDefaults) {
        const QString name = QString::fromLatin1(file.name);
        const QString path = files.settingsPath(name);
        // Anything at the name, even a folder or a dangling link, is the operator's: the
        // start-up reports what is wrong with it.
        const QFileInfo there(path);
        if (there.exists() || there.isSymLink())
            continue;
        if (file.write(path))
            result.written.append(name);
        else
            result.ok = false;
    }
    return result;
}

} // namespace app
