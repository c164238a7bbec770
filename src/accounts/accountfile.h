// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The record layout of login.set (the user store) and startlogin.set (the remembered login):
// one line per record, "name","field" and CR LF, in the system's locale encoding, no BOM.

#include "accounts/usertable.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace app {

inline const QString kLoginFile = QStringLiteral("login.set");
inline const QString kStartLoginFile = QStringLiteral("startlogin.set");

struct AccountRecord {
    QString name;
    QString field; // password field as stored

    bool operator==(const AccountRecord &) const = default;
};

// Neither a double quote nor a line break fits in a field: the layout has no escape.
bool fitsRecord(const QString &text);

// The reader: fields two to a record; a field ends at a comma or a line end, a quoted field at
// its closing quote (the quotes are dropped). Blank lines hold no field, a last record with one
// field gets an empty password field, and at most maxRecords records are taken.
QList<AccountRecord> parseAccountRecords(const QByteArray &content,
                                         int maxRecords = UserTable::Slots);

// One record with its line end; nullopt when a part does not fit a record.
std::optional<QByteArray> formatAccountRecord(const AccountRecord &record);

enum class FileRead { Ok, Missing, Unreadable };

struct AccountFile {
    FileRead status = FileRead::Missing;
    QList<AccountRecord> records;
};

// A missing file reads as no records with status Missing; a file that exists but cannot be
// opened (no permission) or is no regular file (a folder, a FIFO or a device in its place,
// never read from) as Unreadable.
AccountFile readAccountFile(const QString &path, int maxRecords = UserTable::Slots);

// Appends records, creating the file when it is missing. A file whose last line has no line
// end gets one first, so the new record never runs into the old last one. On a failed write
// the file is cut back to its old length. False when a record does not fit or the file cannot
// be written.
bool appendAccountRecords(const QString &path, const QList<AccountRecord> &records);
// Replaces the whole file through a temporary file and a rename; the old file stays as it was
// when any of this fails.
bool rewriteAccountFile(const QString &path, const QList<AccountRecord> &records);

// The user table from login.set: slots from 0 in file order, UserCount, the rest empty.
// CurrentUser is left alone.
void fillUserTable(UserTable &users, const QList<AccountRecord> &records);
QList<AccountRecord> tableRecords(const UserTable &users);

} // namespace app
