// SPDX-License-Identifier: GPL-3.0-or-later
#include "foldercheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace service {

namespace {

// Tries the folders the configuration names for writing and reports the first that will not do, as
// an error tied to its key and line. checkFolders goes through the log folder of each line, then
// the broker buffer's folder, and passes each to folderProblem. That either makes the folder and
// writes a probe file in it, or only looks whether it could be made. The helpers that test a
// folder return a text, and an empty one means no problem was found.
QString reason(int error)
{
    return QString::fromStdString(std::generic_category().message(error));
}

QString makeProblem(const QString &folder)
{
    std::error_code error;
    std::filesystem::create_directories(QFile::encodeName(folder).toStdString(), error);
    if (error)
        return QStringLiteral("cannot create the folder %1: %2").arg(folder, QString::fromStdString(error.message()));
    // An existing path need not give an error above, so what stands there is checked to be a
    // folder.
    if (!QFileInfo(folder).isDir())
        return QStringLiteral("%1 is not a folder").arg(folder);
    return {};
}

// A byte written and the file removed again: a read-only or full file system, or a folder of
// another user, all show here.
QString writeProblem(const QString &folder)
{
    // The process id in the name keeps two processes checking the same folder from meeting on one
    // file.
    const QByteArray probe = QFile::encodeName(
        QDir(folder).filePath(QStringLiteral(".qt6400d-check-%1").arg(::getpid())));
    // O_EXCL makes the open fail if the name is taken, so the unlink below removes only a file
    // made here.
    const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return QStringLiteral("cannot write in the folder %1: %2").arg(folder, reason(errno));
    // Creating the file is not enough: a full file system may still take the name and refuse the
    // data.
    const bool written = ::write(fd, "\n", 1) == 1;
    // Kept now, because close and unlink may overwrite errno.
    const int writeError = errno;
    ::close(fd);
    ::unlink(probe.constData());
    if (!written)
        return QStringLiteral("cannot write in the folder %1: %2").arg(folder, reason(writeError));
    return {};
}

// Without making anything: the folder's nearest existing ancestor must be a folder the
// service may write in.
QString lookProblem(const QString &folder)
{
    QString path = QDir::cleanPath(QDir(folder).absolutePath());
    // Climbs to the nearest path that exists: for /a/b/c with only /a there, it ends at /a. The
    // root is its own parent, which ends the loop in any case.
    while (!QFileInfo::exists(path) && path != QFileInfo(path).path())
        path = QFileInfo(path).path();
    // No climb was needed, so the folder itself is there and can be tried with a real write.
    if (path == QDir::cleanPath(QDir(folder).absolutePath()))
        return QFileInfo(path).isDir() ? writeProblem(folder) : QStringLiteral("%1 is not a folder").arg(folder);
    if (!QFileInfo(path).isDir())
        return QStringLiteral("cannot create the folder %1: %2").arg(folder, reason(ENOTDIR));
    // Making an entry in a folder takes both write and search permission on it.
    if (::access(QFile::encodeName(path).constData(), W_OK | X_OK) != 0)
        return QStringLiteral("cannot create the folder %1: %2").arg(folder, reason(errno));
    return {};
}

QString folderProblem(const QString &folder, FolderCheck check)
{
    if (check == FolderCheck::Look)
        return lookProblem(folder);
    const QString problem = makeProblem(folder);
    return problem.isEmpty() ? writeProblem(folder) : problem;
}

} // namespace

std::optional<ConfigError> checkFolders(const Config &config, FolderCheck check)
{
    if (!config.log.folder.isEmpty()) {
        // Each line writes in a folder of its own.
        for (const LineConfig &line : config.lines) {
            const QString problem = folderProblem(QDir(config.log.folder).filePath(line.name), check);
            if (!problem.isEmpty())
                return ConfigError{config.file, config.log.folderLine, QStringLiteral("log.folder"), problem};
        }
    }
    if (!config.mqtt.persistFolder.isEmpty()) {
        const QString problem = folderProblem(config.mqtt.persistFolder, check);
        if (!problem.isEmpty())
            return ConfigError{config.file, config.mqtt.persistFolderLine, QStringLiteral("mqtt.persist_folder"), problem};
    }
    return std::nullopt;
}

} // namespace service
