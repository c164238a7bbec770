// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Certificates made for one test with OpenSSL: a certificate authority of its own and the
// server certificates it signs, as PEM files in a folder, so a TLS broker can be started on
// loopback without a file from outside.

#include <QString>
#include <QStringList>

namespace testsupport {

struct CertFiles {
    QString cert;
    QString key;
};

class TestAuthority {
public:
    // A new authority named name, its certificate and key written into folder.
    TestAuthority(const QString &folder, const QString &name);
    ~TestAuthority();
    TestAuthority(const TestAuthority &) = delete;
    TestAuthority &operator=(const TestAuthority &) = delete;

    bool isValid() const { return key_ && cert_; }
    QString certFile() const { return files_.cert; }
    // A server certificate for these names (DNS names, or IP addresses like 127.0.0.1),
    // signed by this authority; fileName's .pem and .key.
    CertFiles issue(const QString &fileName, const QStringList &names) const;

private:
    QString folder_;
    CertFiles files_;
    void *key_ = nullptr;  // EVP_PKEY
    void *cert_ = nullptr; // X509
};

} // namespace testsupport
