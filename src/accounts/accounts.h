// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the login window and the user management do with the two account files, without a
// window: the first-run files, the user-store reader and the scan of the login check.

#include "accounts/accountfile.h"
#include "accounts/usertable.h"

#include <QList>
#include <QString>

namespace app {

// Login window start, steps 1 and 2: login.set with the first-run account in the stored form,
// startlogin.set with one record of two empty fields. A file that exists is left alone. False
// when a missing file could not be created.
bool createLoginFileIfMissing(const QString &path);
bool createStartLoginFileIfMissing(const QString &path);

// The user-store reader: the table from login.set. A missing file gives an empty table; a file
// that cannot be read leaves the table as it was and returns false.
bool readUserStore(const QString &path, UserTable &users);

// The slots, from 0 to 100, whose name equals name exactly and whose password field accepts
// password. Empty slots never match: the login check refuses an empty name first.
QList<int> matchingSlots(const UserTable &users, const QString &name, const QString &password);

// Whether the name is already in use, compared exactly.
bool hasUser(const UserTable &users, const QString &name);

} // namespace app
