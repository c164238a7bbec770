// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/savefile.h"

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

bool fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

} // namespace

QString failureReason(const QFileDevice &file, int errnum)
{
    bool full = errnum == ENOSPC;
#ifdef EDQUOT
    full = full || errnum == EDQUOT;
#endif
    if (full)
        return QCoreApplication::translate("SaveFile", "磁盘已满");
    return file.error() != QFileDevice::NoError ? file.errorString() : qt_error_string(errnum);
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
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(error, failureReason(file, errno));
    if (file.write(bytes) != bytes.size() || !file.flush() || !syncToStorage(file)) {
        const QString why = failureReason(file, errno);
        file.cancelWriting();
        return fail(error, why);
    }
    if (!file.commit())
        return fail(error, failureReason(file, errno));
    return true;
}

bool appendWhole(const QString &path, const QByteArray &bytes, QString *error)
{
    QFile file(path);
    // Unbuffered: a failed write leaves nothing in Qt's buffer for the cut back to trip over.
    if (!file.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
        return fail(error, failureReason(file, errno));
    const qint64 oldSize = file.size();
    if (!file.seek(oldSize) || file.write(bytes) != bytes.size() || !file.flush()
        || !syncToStorage(file)) {
        const QString why = failureReason(file, errno);
        file.resize(oldSize);
        return fail(error, why);
    }
    return true;
}

} // namespace rtu
