// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/filelayout.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace rtu {

namespace {

const QString kProgramFolder = QStringLiteral("qt6400k");

QString xdgFolder(const char *variable, const QString &fallback)
{
    QString base = qEnvironmentVariable(variable);
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QLatin1Char('/') + fallback;
    return QDir::cleanPath(base + QLatin1Char('/') + kProgramFolder);
}

// The parents are the user's own folders (~/.config): only the program's folder gets a mode of
// its own. A folder that is there already keeps the mode its owner gave it.
bool makePrivateFolder(const QString &path)
{
    if (QFileInfo(path).isDir())
        return true;
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    const auto ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    // Another start of the program may make it at the same moment.
    return QDir().mkdir(path, ownerOnly) || QFileInfo(path).isDir();
}

} // namespace

FileLayout::FileLayout(const QString &programFolder)
    : settings_(programFolder),
      serials_(QDir(programFolder).filePath(QStringLiteral("txt"))),
      log_(QDir(programFolder).filePath(QStringLiteral("log")))
{
}

FileLayout FileLayout::perUser()
{
    FileLayout files;
    files.kind_ = Kind::PerUser;
    files.settings_ = userConfigFolder();
    const QDir data(userDataFolder());
    files.serials_ = data.filePath(QStringLiteral("txt"));
    files.log_ = data.filePath(QStringLiteral("log"));
    return files;
}

FileLayout FileLayout::ofThisBuild()
{
#ifdef QT6400K_INSTALLED_LAYOUT
    return perUser();
#else
    return FileLayout(executableFolder());
#endif
}

QString FileLayout::settingsPath(const QString &name) const
{
    return QDir(settings_).filePath(name);
}

bool FileLayout::makeFolders() const
{
    if (kind_ == Kind::BesideProgram)
        return true;
    return makePrivateFolder(settings_) && QDir().mkpath(serials_) && QDir().mkpath(log_);
}

QString executableFolder()
{
    // applicationFilePath() resolves symlinks on Linux (/proc/self/exe), so a link to the
    // program does not move its settings.
    return QFileInfo(QCoreApplication::applicationFilePath()).canonicalPath();
}

QString userConfigFolder()
{
    return xdgFolder("XDG_CONFIG_HOME", QStringLiteral(".config"));
}

QString userDataFolder()
{
    return xdgFolder("XDG_DATA_HOME", QStringLiteral(".local/share"));
}

} // namespace rtu
