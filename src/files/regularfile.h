// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's own files are regular files (or symbolic links to one), and nothing else is
// read or replaced in their place: opening a FIFO to read waits for a writer (the window would
// freeze in open()), a device gives bytes for ever and may act on being opened (a serial line
// raises DTR), and a save through a rename would put a regular file where a device node was.
// Every reader of those files opens them through openToRead(); saveWhole() and appendWhole()
// ask regularFileRefusal() first.

#include <QString>

class QFile;

namespace rtu {

// What stands where a file is looked for, symbolic links followed.
enum class FileKind { Missing, Regular, Folder, Fifo, Device, Socket, Unknown };

// Why a file was not opened: what stood there, or the system's error number.
struct FileRefusal {
    FileKind kind = FileKind::Unknown;
    int errnum = 0; // errno of the failed open, 0 when what stood there was refused
    // The operator's words, the file named by path.
    QString text(const QString &path) const;
};

FileKind fileKindAt(const QString &path, int *errnum = nullptr);

// Opens file (by its fileName()) to read when it is a regular file. Anything else is refused
// before it is opened, and the kind is checked again on the opened handle, so nothing swapped
// in meanwhile is read. False with why in *refusal; a missing file has kind Missing.
bool openToRead(QFile &file, FileRefusal *refusal);
// The same for a caller that only says why: *why (when given) in the operator's words, left
// empty for a missing file, which is no fault of its own.
bool openToRead(QFile &file, QString *why = nullptr);

// The refusal of a path that may be replaced or appended to: empty when it is a regular file, a
// link to one or missing (a save makes it), else why not in the operator's words.
QString regularFileRefusal(const QString &path);

// A system error number in the operator's words, short sentences in the window's language.
QString systemErrorText(int errnum);

} // namespace rtu
