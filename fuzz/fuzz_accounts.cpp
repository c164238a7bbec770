// SPDX-License-Identifier: GPL-3.0-or-later
// login.set and startlogin.set as any bytes a folder may hold: the record reader, the user
// table it fills, the login check's scan over both password forms (clear text and the stored
// Argon2id string) and the opening of remembered passwords (clear text and the "sbx1:" form).

#include "accounts/accountfile.h"
#include "accounts/accounts.h"
#include "accounts/passwordhash.h"
#include "accounts/secretprotector.h"

#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

// An Argon2 check costs tens of milliseconds: only the first records of an input are checked,
// which is enough to reach every branch of the field's decoding.
constexpr int CheckedRecords = 2;

app::SodiumSecretProtector &protector()
{
    // The key lives in a folder of its own, never in the user's real config folder.
    static QTemporaryDir keyFolder;
    static app::SodiumSecretProtector instance(keyFolder.path());
    return instance;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray content = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));

    const QList<app::AccountRecord> records = app::parseAccountRecords(content);
    if (records.size() > app::UserTable::Slots)
        __builtin_trap();

    app::UserTable users;
    app::fillUserTable(users, records);
    if (users.UserCount != records.size())
        __builtin_trap();
    (void)app::tableRecords(users);

    for (int k = 0; k < records.size() && k < CheckedRecords; ++k) {
        const app::AccountRecord &record = records[k];
        (void)app::passwordAccepts(record.field, record.name);
        (void)app::hasUser(users, record.name);

        // The remembered-login side of the same field.
        (void)protector().unprotect(record.field);
        if (app::fitsRecord(record.name)) {
            if (const auto sealed = protector().protect(record.name)) {
                if (!app::fitsRecord(*sealed) || protector().unprotect(*sealed) != record.name)
                    __builtin_trap();
            }
        }
        if (const auto line = app::formatAccountRecord(record)) {
            const auto back = app::parseAccountRecords(*line);
            if (back.size() != 1)
                __builtin_trap();
        }
    }
    return 0;
}
