// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/savefile.h"

#include "files/regularfile.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>

#include <cerrno>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace rtu {

namespace {

// The operator's texts, translated in one context; the Chinese is the source text.
struct Text {
    Q_DECLARE_TR_FUNCTIONS(SaveFile)
};

bool fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

// Qt's own words for a failure, for when the system gave no error number.
QString fileErrorText(QFileDevice::FileError error)
{
    switch (error) {
    case QFileDevice::ReadError:
        return Text::tr("读取失败");
    case QFileDevice::WriteError:
        return Text::tr("写入失败");
    case QFileDevice::ResourceError:
        return Text::tr("系统资源不足");
    case QFileDevice::OpenError:
        return Text::tr("无法打开文件");
    case QFileDevice::RenameError:
        return Text::tr("无法用新文件替换旧文件");
    case QFileDevice::ResizeError:
        return Text::tr("无法改变文件大小");
    case QFileDevice::PermissionsError:
        return Text::tr("没有权限");
    default:
        break;
    }
    return Text::tr("文件操作失败");
}

// Before a replace or an append: only a regular file (or a link to one) is written, and one
// that exists must be writable, which QSaveFile would only say in its own English words.
bool mayWrite(const QString &path, QString *error)
{
    const QString refusal = regularFileRefusal(path);
    if (!refusal.isEmpty())
        return fail(error, refusal);
#ifndef Q_OS_WIN
    const QByteArray name = QFile::encodeName(path);
    if (::access(name.constData(), F_OK) == 0 && ::access(name.constData(), W_OK) != 0)
        return fail(error, systemErrorText(errno));
#endif
    errno = 0;
    return true;
}

} // namespace

QString failureReason(const QFileDevice &file, int errnum)
{
    return errnum != 0 ? systemErrorText(errnum) : fileErrorText(file.error());
}

bool syncToStorage(QFileDevice &file)
{
    const int handle = file.handle();
    if (handle < 0)
        return false;
#ifdef Q_OS_WIN
    return ::_commit(handle) == 0;
#else
    int result = 0;
    do {
        result = ::fsync(handle);
    } while (result != 0 && errno == EINTR);
    // A file system that cannot sync (EINVAL) has nothing it could lose by it.
    return result == 0 || errno == EINVAL;
#endif
}

bool saveWhole(const QString &path, const QByteArray &bytes, QString *error)
{
    if (!mayWrite(path, error))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(error, failureReason(file, errno));
    // Each step starts from no error number, so a failure that set none is not given an old one.
    errno = 0;
    if (file.write(bytes) != bytes.size() || !file.flush() || !syncToStorage(file)) {
        const QString why = failureReason(file, errno);
        file.cancelWriting();
        return fail(error, why);
    }
    errno = 0;
    if (!file.commit())
        return fail(error, failureReason(file, errno));
    return true;
}

bool appendWhole(const QString &path, const QByteArray &bytes, QString *error)
{
    if (!mayWrite(path, error))
        return false;
    QFile file(path);
    // Unbuffered: a failed write leaves nothing in Qt's buffer for the cut back to trip over.
    if (!file.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
        return fail(error, failureReason(file, errno));
    const qint64 oldSize = file.size();
    errno = 0;
    if (!file.seek(oldSize) || file.write(bytes) != bytes.size() || !file.flush()
        || !syncToStorage(file)) {
        const QString why = failureReason(file, errno);
        file.resize(oldSize);
        return fail(error, why);
    }
    return true;
}

} // namespace rtu
