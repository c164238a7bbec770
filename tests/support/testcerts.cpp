// SPDX-License-Identifier: GPL-3.0-or-later
#include "testcerts.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>

namespace testsupport {

namespace {

// Makes throwaway P-256 certificates with OpenSSL and writes them as PEM files. The constructor of
// TestAuthority builds a self-signed certificate and keeps it and its key as untyped pointers,
// which keyOf() and certOf() turn back into OpenSSL's types; issue() signs with that pair. Both go
// the same way: newCertificate() fills in the common fields, addExtension() adds the extensions,
// the signature comes last, writePem() stores the result.
EVP_PKEY *keyOf(void *key)
{
    return static_cast<EVP_PKEY *>(key);
}

X509 *certOf(void *cert)
{
    return static_cast<X509 *>(cert);
}

bool addExtension(X509 *cert, X509 *issuer, int nid, const QByteArray &value)
{
    // The context lets values such as "hash" and "keyid:always" be worked out from the subject's
    // and the issuer's certificates.
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION *extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.constData());
    if (!extension)
        return false;
    const bool added = X509_add_ext(cert, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    return added;
}

// A day back and a year ahead, so clocks that differ a little do not matter.
X509 *newCertificate(EVP_PKEY *key, const QString &commonName, long serial)
{
    X509 *cert = X509_new();
    // The field counts from zero: 2 means X.509 version 3, the one that has extensions.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
    X509_gmtime_adj(X509_getm_notBefore(cert), -24 * 3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 365L * 24 * 3600);
    X509_set_pubkey(cert, key);
    const QByteArray name = commonName.toUtf8();
    X509_NAME_add_entry_by_txt(X509_get_subject_name(cert), "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char *>(name.constData()), -1, -1, 0);
    return cert;
}

bool writePem(const QString &path, X509 *cert, EVP_PKEY *key)
{
    FILE *file = std::fopen(QFile::encodeName(path).constData(), "w");
    if (!file)
        return false;
    const bool written = key ? PEM_write_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr) == 1
                             : PEM_write_X509(file, cert) == 1;
    std::fclose(file);
    return written;
}

QByteArray alternativeNames(const QStringList &names)
{
    QStringList entries;
    for (const QString &name : names)
        entries.append((QHostAddress(name).isNull() ? QStringLiteral("DNS:") : QStringLiteral("IP:")) + name);
    return entries.join(QLatin1Char(',')).toUtf8();
}

} // namespace

TestAuthority::TestAuthority(const QString &folder, const QString &name) : folder_(folder)
{
    EVP_PKEY *key = EVP_EC_gen("P-256");
    if (!key)
        return;
    X509 *cert = newCertificate(key, name, 1);
    // Issuer and subject are the same, which makes this a self-signed root.
    X509_set_issuer_name(cert, X509_get_subject_name(cert));
    addExtension(cert, cert, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(cert, cert, NID_key_usage, "critical,keyCertSign,cRLSign");
    // issue() needs this identifier: "keyid:always" copies it from the issuer's certificate.
    addExtension(cert, cert, NID_subject_key_identifier, "hash");
    X509_sign(cert, key, EVP_sha256());
    files_ = {QDir(folder).filePath(name + QStringLiteral(".pem")), QDir(folder).filePath(name + QStringLiteral(".key"))};
    if (!writePem(files_.cert, cert, nullptr) || !writePem(files_.key, cert, key)) {
        X509_free(cert);
        EVP_PKEY_free(key);
        return;
    }
    // The members are set only once both files are written, so isValid() also means that the files
    // exist; on the paths above they stay null.
    key_ = key;
    cert_ = cert;
}

TestAuthority::~TestAuthority()
{
    X509_free(certOf(cert_));
    EVP_PKEY_free(keyOf(key_));
}

CertFiles TestAuthority::issue(const QString &fileName, const QStringList &names) const
{
    if (!isValid())
        return {};
    EVP_PKEY *key = EVP_EC_gen("P-256");
    // Counted up over all authorities of the process: the first certificate issued gets 101, clear
    // of the authority's own 1.
    static long serial = 100;
    X509 *cert = newCertificate(key, names.value(0), ++serial);
    X509_set_issuer_name(cert, X509_get_subject_name(certOf(cert_)));
    addExtension(cert, certOf(cert_), NID_basic_constraints, "critical,CA:FALSE");
    addExtension(cert, certOf(cert_), NID_ext_key_usage, "serverAuth");
    addExtension(cert, certOf(cert_), NID_subject_alt_name, alternativeNames(names));
    addExtension(cert, certOf(cert_), NID_authority_key_identifier, "keyid:always");
    X509_sign(cert, keyOf(key_), EVP_sha256());
    const CertFiles files{QDir(folder_).filePath(fileName + QStringLiteral(".pem")),
                          QDir(folder_).filePath(fileName + QStringLiteral(".key"))};
    const bool written = writePem(files.cert, cert, nullptr) && writePem(files.key, cert, key);
    X509_free(cert);
    EVP_PKEY_free(key);
    return written ? files : CertFiles{};
}

} // namespace testsupport
