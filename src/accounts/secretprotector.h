// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The password field of startlogin.set: the password protected for the current operating-system
// user. The interface leaves room for another platform's facility (Windows DPAPI) beside the
// libsodium form built here.

#include <QString>
#include <optional>

namespace app {

class SecretProtector {
public:
    virtual ~SecretProtector() = default;
    // The protected form of secret, as text without quotes or line breaks; nullopt when it
    // cannot be made (no key can be had).
    virtual std::optional<QString> protect(const QString &secret) = 0;
    // The secret behind a field. A field in no protected form is an old clear-form password and
    // comes back unchanged, an empty field is an empty password; nullopt when a protected field
    // cannot be opened (another user's, a lost key, a damaged field).
    virtual std::optional<QString> unprotect(const QString &field) = 0;
};

// Linux form: "sbx1:" + base64(nonce | secretbox ciphertext), under a random 32-byte key kept
// in the user's own config folder ($XDG_CONFIG_HOME, else ~/.config, then qt6400k/), never
// beside the program. The folder is made 0700 and the key file 0600.
class SodiumSecretProtector : public SecretProtector {
public:
    static constexpr const char *Prefix = "sbx1:";

    // keyFolder empty: the user's config folder.
    explicit SodiumSecretProtector(const QString &keyFolder = QString());

    std::optional<QString> protect(const QString &secret) override;
    std::optional<QString> unprotect(const QString &field) override;

    QString keyFile() const;
    static QString userKeyFolder();

private:
    QString folder_;
};

} // namespace app
