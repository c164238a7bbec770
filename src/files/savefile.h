// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one way the tool writes its files. A save counts as done only when every byte reached
// the file and the file was synced; until then the old file stays whole. QSaveFile alone is
// not enough: in Qt 6.4 commit() does not see a failure of its own last flush (a full disk)
// and renames the short temporary file over the old one.

#include <QByteArray>
#include <QString>

class QFileDevice;

namespace rtu {

// Replaces (or creates) path through a temporary file and a rename. False, with why in error,
// when anything fails; the old file is then as it was and no temporary file is left. Only a
// regular file (or a link to one, whose target is replaced) is replaced: a FIFO, a device or a
// folder in its place is refused and left as it is.
bool saveWhole(const QString &path, const QByteArray &bytes, QString *error = nullptr);

// Appends to path, creating it when missing. False, with why in error, when a byte did not
// reach the file; the file is then cut back to its old length. As saveWhole(), only to a
// regular file.
bool appendWhole(const QString &path, const QByteArray &bytes, QString *error = nullptr);

// Why a file operation failed, in the operator's words: the system's error number when it gave
// one (errno right after the failed call, 0 when none), else what Qt says failed.
QString failureReason(const QFileDevice &file, int errnum);

// Hands what the system holds of an open file to its storage (fsync).
bool syncToStorage(QFileDevice &file);

} // namespace rtu
