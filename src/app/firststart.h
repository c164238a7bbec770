// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a start of the program readies in the per-user layout before the login window shows.
// An installed program comes with no settings files, so a new user would never get past the
// login: its first start makes the folders and writes the serial and module settings that a
// copied program folder brings along.

#include "files/filelayout.h"

#include <QStringList>

namespace app {

struct FirstStart {
    bool ok = true;         // false: a folder or a default file could not be made
    QStringList written;    // the default settings files written now, by name
};

// In the per-user layout: makes the folders, then writes comm.set (port 1, 19200 baud) and
// ModSet.set (the shipped module settings) where each is missing; ports.set is left to the
// operator. A file that is there is never touched. The beside-program layout is left as it is.
FirstStart prepareFiles(const rtu::FileLayout &files);

} // namespace app
