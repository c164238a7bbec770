// SPDX-License-Identifier: GPL-3.0-or-later
#include "accounts/secretprotector.h"

#include "accounts/passwordhash.h"
#include "files/filelayout.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace app {

namespace {

using Key = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

const char *const kKeyFileName = "startlogin.key";

// Wipes the key when it goes out of scope, whatever way the caller leaves.
struct KeyHolder {
    Key key{};
    ~KeyHolder() { sodium_memzero(key.data(), key.size()); }
};

bool readKey(const QByteArray &path, Key &key)
{
    // O_NOFOLLOW: a link planted in the key's place is not followed to someone else's file.
    // Stricter than openToRead(), which follows links; O_NONBLOCK: a FIFO in its place does not
    // hold open() until a writer comes, and the check below refuses it.
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)
              && info.st_size == off_t(key.size());
    size_t got = 0;
    while (ok && got < key.size()) {
        const ssize_t n = ::read(fd, key.data() + got, key.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            ok = false;
        else
            got += size_t(n);
    }
    ::close(fd);
    return ok;
}

bool writeAll(int fd, const unsigned char *data, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

// A new key is written whole into a private temporary file and then linked under its final
// name: a reader never sees half a key, and of two programs creating it at once one wins and
// the other takes the winner's key.
bool createKey(const QString &folder, const QByteArray &path, Key &key)
{
    if (!QDir().mkpath(QFileInfo(folder).absolutePath()))
        return false;
    const QByteArray dir = QFile::encodeName(folder);
    if (::mkdir(dir.constData(), 0700) != 0 && errno != EEXIST)
        return false;

    QByteArray pattern = dir + '/' + kKeyFileName + ".XXXXXX";
    const int fd = ::mkstemp(pattern.data()); // created 0600
    if (fd < 0)
        return false;
    randombytes_buf(key.data(), key.size());
    const bool written = writeAll(fd, key.data(), key.size()) && ::fsync(fd) == 0;
    ::close(fd);
    const bool linked = written && ::link(pattern.constData(), path.constData()) == 0;
    const int linkError = errno;
    ::unlink(pattern.constData());
    if (linked)
        return true;
    return written && linkError == EEXIST && readKey(path, key);
}

} // namespace

SodiumSecretProtector::SodiumSecretProtector(const QString &keyFolder)
    : folder_(keyFolder.isEmpty() ? userKeyFolder() : keyFolder)
{
}

QString SodiumSecretProtector::userKeyFolder()
{
    return rtu::userConfigFolder();
}

QString SodiumSecretProtector::keyFile() const
{
    return QDir(folder_).filePath(QString::fromLatin1(kKeyFileName));
}

std::optional<QString> SodiumSecretProtector::protect(const QString &secret)
{
    if (!sodiumReady())
        return std::nullopt;
    const QByteArray path = QFile::encodeName(keyFile());
    KeyHolder holder;
    if (!readKey(path, holder.key) && !createKey(folder_, path, holder.key))
        return std::nullopt;

    const QByteArray plain = secret.toUtf8();
    QByteArray sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), 0);
    auto *nonce = reinterpret_cast<unsigned char *>(sealed.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char *>(plain.constData()),
                          quint64(plain.size()), nonce, holder.key.data());
    return QString::fromLatin1(Prefix) + QString::fromLatin1(sealed.toBase64());
}

std::optional<QString> SodiumSecretProtector::unprotect(const QString &field)
{
    if (!field.startsWith(QLatin1String(Prefix)))
        return field;
    const auto decoded = QByteArray::fromBase64Encoding(
        field.mid(int(qstrlen(Prefix))).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const qsizetype overhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    if (!decoded || decoded.decoded.size() < overhead || !sodiumReady())
        return std::nullopt;
    KeyHolder holder;
    if (!readKey(QFile::encodeName(keyFile()), holder.key))
        return std::nullopt;

    const QByteArray &sealed = decoded.decoded;
    const auto *nonce = reinterpret_cast<const unsigned char *>(sealed.constData());
    QByteArray plain(sealed.size() - overhead, 0);
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(plain.data()),
                                   nonce + crypto_secretbox_NONCEBYTES,
                                   quint64(sealed.size() - crypto_secretbox_NONCEBYTES), nonce,
                                   holder.key.data())
        != 0)
        return std::nullopt;
    return QString::fromUtf8(plain);
}

} // namespace app
