// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/regularfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace rtu {

namespace {

// The operator's texts, translated in one context; the Chinese is the source text.
struct Text {
    Q_DECLARE_TR_FUNCTIONS(SaveFile)
};

#ifdef Q_OS_UNIX
// Looks only at the file type in mode, not at the permission bits. Character and block devices
// both count as Device, and a type not tested for here comes out as Unknown.
FileKind kindOf(mode_t mode)
{
    if (S_ISREG(mode))
        return FileKind::Regular;
    if (S_ISDIR(mode))
        return FileKind::Folder;
    if (S_ISFIFO(mode))
        return FileKind::Fifo;
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return FileKind::Device;
    if (S_ISSOCK(mode))
        return FileKind::Socket;
    return FileKind::Unknown;
}

void refuse(FileRefusal *refusal, FileKind kind, int errnum)
{
    if (refusal)
        *refusal = {kind, errnum};
}

// The handle is opened without waiting (a FIFO swapped in after the first look would otherwise
// hold open() until a writer comes) and looked at again before a byte is read.
bool openChecked(QFile &file, FileRefusal *refusal)
{
    // O_NOCTTY keeps a terminal at this path from becoming the controlling terminal, and O_CLOEXEC
    // keeps the handle out of programs started later.
    const int fd = ::open(QFile::encodeName(file.fileName()).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // A file removed between the first look and this open still counts as Missing, so the
        // caller treats it like one that was never there.
        refuse(refusal, errno == ENOENT ? FileKind::Missing : FileKind::Unknown, errno);
        return false;
    }
    // Zeroed so that a failed fstat() leaves mode 0, which kindOf() turns into Unknown.
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        refuse(refusal, kindOf(info.st_mode), 0);
        ::close(fd);
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // With AutoCloseHandle a successful open hands fd over to file, which closes it; after that
    // nothing here may close it.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        refuse(refusal, FileKind::Unknown, EBADF);
        ::close(fd);
        return false;
    }
    return true;
}
#endif

} // namespace

// stat() follows symbolic links, so a link to a regular file is Regular and a link to nothing is
// Missing. *errnum is cleared first, so after the call it is nonzero only when the look itself
// failed.
FileKind fileKindAt(const QString &path, int *errnum)
{
    if (errnum)
        *errnum = 0;
#ifdef Q_OS_UNIX
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        if (errnum)
            *errnum = errno;
        // Only ENOENT means Missing. Another failure, such as a folder on the way that may not be
        // searched (EACCES), is Unknown, and its number lets text() give the reason.
        return errno == ENOENT ? FileKind::Missing : FileKind::Unknown;
    }
    return kindOf(info.st_mode);
#else
    const QFileInfo info(path);
    if (!info.exists())
        return FileKind::Missing;
    return info.isDir() ? FileKind::Folder : info.isFile() ? FileKind::Regular : FileKind::Unknown;
#endif
}

QString FileRefusal::text(const QString &path) const
{
    const QString name = QDir::toNativeSeparators(path);
    // A missing file usually carries ENOENT as well, but it skips this branch to get its own
    // sentence below. Unknown with EACCES gives the path followed by the permission text.
    if (errnum != 0 && kind != FileKind::Missing)
        return Text::tr("%1：%2").arg(name, systemErrorText(errnum));
    switch (kind) {
    case FileKind::Missing:
        return Text::tr("%1 不存在").arg(name);
    case FileKind::Regular:
        break;
    case FileKind::Folder:
        return Text::tr("%1 是文件夹，不是普通文件").arg(name);
    case FileKind::Fifo:
        return Text::tr("%1 是命名管道（FIFO），不是普通文件").arg(name);
    case FileKind::Device:
        return Text::tr("%1 是设备，不是普通文件").arg(name);
    case FileKind::Socket:
        return Text::tr("%1 是套接字，不是普通文件").arg(name);
    // Unknown without an error number, like Regular, leaves the switch for the general sentence at
    // the end. With no default label, a compiler can warn when a new FileKind is not handled here.
    case FileKind::Unknown:
        break;
    }
    return Text::tr("%1 不是普通文件").arg(name);
}

bool openToRead(QFile &file, FileRefusal *refusal)
{
    int errnum = 0;
    // This look goes by path and opens nothing, so a FIFO or device found here is turned away
    // untouched; openChecked() then repeats the test on the handle.
    const FileKind kind = fileKindAt(file.fileName(), &errnum);
    if (kind != FileKind::Regular) {
        if (refusal)
            *refusal = {kind, errnum};
        return false;
    }
#ifdef Q_OS_UNIX
    return openChecked(file, refusal);
#else
    if (file.open(QIODevice::ReadOnly))
        return true;
    // Whatever made the open fail, it is recorded as EACCES, so text() answers with the permission
    // sentence.
    if (refusal)
        *refusal = {FileKind::Unknown, EACCES};
    return false;
#endif
}

bool openToRead(QFile &file, QString *why)
{
    FileRefusal refusal;
    // Passing a FileRefusal pointer selects the other overload, so this is not recursion.
    if (openToRead(file, &refusal))
        return true;
    // *why is written only on failure. An empty text together with false is how the caller tells a
    // missing file from a refused one.
    if (why)
        *why = refusal.kind == FileKind::Missing ? QString() : refusal.text(file.fileName());
    return false;
}

QString regularFileRefusal(const QString &path)
{
    int errnum = 0;
    const FileKind kind = fileKindAt(path, &errnum);
    // Missing is accepted because a save or an append may create the file. Unknown is refused, so
    // a path that could not be looked at is not written to.
    if (kind == FileKind::Regular || kind == FileKind::Missing)
        return {};
    return FileRefusal{kind, errnum}.text(path);
}

QString systemErrorText(int errnum)
{
    switch (errnum) {
    case EACCES:
    case EPERM:
        return Text::tr("没有权限");
    case EROFS:
        return Text::tr("文件系统为只读");
    case ENOSPC:
#ifdef EDQUOT
    // A used-up quota shares the full-disk sentence. The name is tested first because not every
    // platform defines EDQUOT.
    case EDQUOT:
#endif
        return Text::tr("磁盘已满");
    case ENOENT:
        return Text::tr("文件或文件夹不存在");
    case ENOTDIR:
        return Text::tr("路径中有一项不是文件夹");
    case EISDIR:
        return Text::tr("这是文件夹，不是文件");
    case EIO:
        return Text::tr("读写出错（输入/输出错误）");
    case ENAMETOOLONG:
        return Text::tr("文件名太长");
    case ELOOP:
        return Text::tr("符号链接层数太多");
    case EMFILE:
    case ENFILE:
        return Text::tr("打开的文件太多");
    case EBUSY:
    case ETXTBSY:
        return Text::tr("文件正被占用");
    case EFBIG:
        return Text::tr("文件太大");
    case ENXIO:
    case ENODEV:
        return Text::tr("设备不存在");
    case EEXIST:
        return Text::tr("文件已存在");
    case EXDEV:
        return Text::tr("不能跨文件系统改名");
    default:
        // A number without a sentence of its own is shown as it is: 22 ends up in the text as 22.
        break;
    }
    return Text::tr("系统错误（错误号 %1）").arg(errnum);
}

} // namespace rtu
