// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A small tmpfs mounted for one test, to be filled up: a real file system that has no room
// left. Mounting needs root (CI runs the suite as root); skipReason() says why it could not.

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace testsupport {

class SmallTmpfs {
public:
    explicit SmallTmpfs(int kilobytes = 64)
    {
        if (::geteuid() != 0) {
            skipReason_ = QStringLiteral("mounting a tmpfs needs root; this run is not root");
            return;
        }
        if (!dir_.isValid()) {
            skipReason_ = QStringLiteral("no temporary folder for the mount point");
            return;
        }
        const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k,mode=0755";
        if (::mount("tmpfs", QFile::encodeName(dir_.path()).constData(), "tmpfs", 0, options.constData()) != 0) {
            skipReason_ = QStringLiteral("mount of a tmpfs refused: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        mounted_ = true;
    }
    ~SmallTmpfs()
    {
        if (mounted_)
            ::umount2(QFile::encodeName(dir_.path()).constData(), MNT_DETACH);
    }
    SmallTmpfs(const SmallTmpfs &) = delete;
    SmallTmpfs &operator=(const SmallTmpfs &) = delete;

    bool isMounted() const { return mounted_; }
    // Mounted again read-only, as a service's file system is outside the folders its unit gives it.
    bool makeReadOnly() const
    {
        return mounted_ && ::mount(nullptr, QFile::encodeName(dir_.path()).constData(), nullptr,
                                   MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }
    QString skipReason() const { return skipReason_; }
    QString path() const { return dir_.path(); }

    // Takes every free byte with one filler file; true when the next byte finds no room.
    bool fill() const
    {
        const QByteArray filler = QFile::encodeName(QDir(path()).filePath(QStringLiteral(".filler")));
        const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (fd < 0)
            return false;
        const QByteArray block(4096, 'f');
        while (::write(fd, block.constData(), size_t(block.size())) > 0) {
        }
        while (::write(fd, "f", 1) > 0) {
        }
        const bool full = errno == ENOSPC;
        ::close(fd);
        return full;
    }

private:
    QTemporaryDir dir_;
    bool mounted_ = false;
    QString skipReason_;
};

} // namespace testsupport
