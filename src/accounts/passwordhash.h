// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The password field of login.set. The stored form is libsodium's Argon2id string
// ("$argon2id$v=19$m=...,t=...,p=1$salt$hash"); any other field is an old clear-form password.

#include <QString>
#include <optional>

namespace app {

// sodium_init() once per process; false when libsodium cannot start.
bool sodiumReady();

// The stored form of a password (a fresh salt every time); nullopt when hashing fails, for
// example when the memory it needs cannot be had.
std::optional<QString> hashPassword(const QString &password);

bool isStoredForm(const QString &field);
// A stored-form field accepts the password that hashes to it; a clear-form field accepts
// exactly its own text.
bool passwordAccepts(const QString &field, const QString &typed);

// The first-run account, from the installation settings QT6400K_DEFAULT_USER and
// QT6400K_DEFAULT_PASSWORD.
QString defaultUserName();
QString defaultPassword();

} // namespace app
