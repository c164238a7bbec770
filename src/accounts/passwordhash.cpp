// SPDX-License-Identifier: GPL-3.0-or-later
#include "accounts/passwordhash.h"

#include <QRegularExpression>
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

// The cost a stored field asks for is taken from the file itself: a damaged or hostile login.set
// could ask for gigabytes and thousands of passes and hold the login check for minutes. Fields
// asking for more than the moderate limits (256 MiB, a few passes) accept no password.
static bool costAcceptable(const QByteArray &stored)
{
    static const QRegularExpression params(
        QStringLiteral("^\\$argon2(id|i)\\$v=\\d{1,3}\\$m=(\\d{1,10}),t=(\\d{1,10}),p=(\\d{1,3})\\$"));
    const auto match = params.match(QString::fromLatin1(stored));
    if (!match.hasMatch())
        return false;
    const quint64 memoryKiB = match.captured(2).toULongLong();
    const quint64 passes = match.captured(3).toULongLong();
    return memoryKiB <= crypto_pwhash_MEMLIMIT_MODERATE / 1024 && passes <= 4;
}

bool passwordAccepts(const QString &field, const QString &typed)
{
    if (!isStoredForm(field))
        return field == typed;
    if (!sodiumReady())
        return false;
    const QByteArray stored = field.toLatin1();
    // crypto_pwhash_str_verify reads a C string of at most STRBYTES characters.
    if (stored.size() >= crypto_pwhash_STRBYTES || !costAcceptable(stored))
        return false;
    const QByteArray utf8 = typed.toUtf8();
    return crypto_pwhash_str_verify(stored.constData(), utf8.constData(),
                                    quint64(utf8.size())) == 0;
}

QString defaultUserName() { return QString::fromUtf8(QT6400K_DEFAULT_USER); }
QString defaultPassword() { return QString::fromUtf8(QT6400K_DEFAULT_PASSWORD); }

} // namespace app
