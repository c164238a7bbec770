// SPDX-License-Identifier: GPL-3.0-or-later
#include "accounts/accounts.h"

#include "accounts/passwordhash.h"

#include <QFileInfo>

namespace app {

namespace {

// Prepares the two account files at first run, loads the user store into the table and searches
// that table for a login. Creation and loading go through the account file functions, and password
// comparison is left to passwordAccepts(). The table has to be filled before either search,
// because both index its lists directly.
bool createIfMissing(const QString &path, const std::optional<AccountRecord> &record)
{
    if (QFileInfo::exists(path))
        return true;
    return record && rewriteAccountFile(path, {*record});
}

} // namespace

bool createLoginFileIfMissing(const QString &path)
{
    // Checked before hashing, which is slow by design, so later starts skip that cost.
    if (QFileInfo::exists(path))
        return true;
    const auto stored = hashPassword(defaultPassword());
    return createIfMissing(path, stored ? std::optional(AccountRecord{defaultUserName(), *stored})
                                        : std::nullopt);
}

bool createStartLoginFileIfMissing(const QString &path)
{
    return createIfMissing(path, AccountRecord{});
}

bool readUserStore(const QString &path, UserTable &users)
{
    const AccountFile file = readAccountFile(path);
    if (file.status == FileRead::Unreadable)
        return false;
    // A missing file arrives here with no records, which clears the table.
    fillUserTable(users, file.records);
    return true;
}

QList<int> matchingSlots(const UserTable &users, const QString &name, const QString &password)
{
    QList<int> found;
    for (int slot = 0; slot < UserTable::Slots; ++slot) {
        // Unused slots hold an empty name and an empty password, and passwordAccepts() takes an
        // empty entry for an empty field, so an empty name would otherwise match them.
        if (name.isEmpty() || users.UserNames.at(slot) != name)
            continue;
        if (passwordAccepts(users.UserPasswords.at(slot), password))
            found.append(slot);
    }
    return found;
}

bool hasUser(const UserTable &users, const QString &name)
{
    for (int slot = 0; slot < users.UserCount; ++slot) {
        if (users.UserNames.at(slot) == name)
            return true;
    }
    return false;
}

} // namespace app
