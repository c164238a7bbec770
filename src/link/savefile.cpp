// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/savefile.h"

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

// Stores bytes in a file and reports success only once the system has been asked to put them on
// the storage device. A whole save goes through QSaveFile, so the old file stays in place until
// the commit, while an append writes into the existing file and turns back to its old length on
// failure. Both end a failure in the same helper, which hands out the reason if the caller wants
// one.
bool fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

} // namespace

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
        return fail(error, file.errorString());
    // The order matters: a sync covers only what has left Qt's buffer, so the flush comes first.
    if (file.write(bytes) != bytes.size() || !file.flush() || !syncToStorage(file)) {
        // The sync bypasses Qt and sets no error on the file, so errno then supplies the text.
        const QString why = file.error() != QFileDevice::NoError ? file.errorString()
                                                                 : qt_error_string(errno);
        file.cancelWriting();
        return fail(error, why);
    }
    if (!file.commit())
        return fail(error, file.errorString());
    return true;
}

bool appendWhole(const QString &path, const QByteArray &bytes, QString *error)
{
    QFile file(path);
    // Unbuffered: a failed write leaves nothing in Qt's buffer for the cut back to trip over.
    if (!file.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
        return fail(error, file.errorString());
    const qint64 oldSize = file.size();
    if (!file.seek(oldSize) || file.write(bytes) != bytes.size() || !file.flush()
        || !syncToStorage(file)) {
        const QString why = file.error() != QFileDevice::NoError ? file.errorString()
                                                                 : qt_error_string(errno);
        file.resize(oldSize);
        return fail(error, why);
    }
    return true;
}

} // namespace rtu
