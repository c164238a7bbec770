#include "app/passwordhash.h"

#include <sodium.h>

namespace app {

bool sodiumReady()
{
    static const bool ready = sodium_init() >= 0;
    return ready;
}

std::optional<QString> hashPassword(const QString &password)
{
    if (!sodiumReady())
        return std::nullopt;
    const QByteArray utf8 = password.toUtf8();
    char stored[crypto_pwhash_STRBYTES] = {};
    if (crypto_pwhash_str(stored, utf8.constData(), quint64(utf8.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return std::nullopt;
    return QString::fromLatin1(stored);
}

bool isStoredForm(const QString &field)
{
    return field.startsWith(QLatin1String("$argon2"));
}

bool passwordAccepts(const QString &field, const QString &typed)
{
    if (!isStoredForm(field))
        return field == typed;
    if (!sodiumReady())
        return false;
    const QByteArray stored = field.toLatin1();
    // crypto_pwhash_str_verify reads a C string of at most STRBYTES characters.
    if (stored.size() >= crypto_pwhash_STRBYTES)
        return false;
    const QByteArray utf8 = typed.toUtf8();
    return crypto_pwhash_str_verify(stored.constData(), utf8.constData(),
                                    quint64(utf8.size())) == 0;
}

QString defaultUserName() { return QString::fromUtf8(QT6400K_DEFAULT_USER); }
QString defaultPassword() { return QString::fromUtf8(QT6400K_DEFAULT_PASSWORD); }

} // namespace app
