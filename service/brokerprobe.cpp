// SPDX-License-Identifier: GPL-3.0-or-later
#include "brokerprobe.h"

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>

namespace service {

namespace {

// Tries one connection to the configured broker and reduces its outcome to a single text, empty on
// success. start() creates the socket and arms the timer; success, onError() or the timeout then
// leads to finish(), which emits done(). A non-null socket_ marks a probe in progress, so the
// first outcome wins and later ones return early. TLS errors are collected in sslErrors_ before
// the socket reports its own error, and onError() looks there first. connackText() stands apart
// from the probe and only words a broker's return code.
bool isUntrusted(QSslError::SslError error)
{
    switch (error) {
    case QSslError::UnableToGetIssuerCertificate:
    case QSslError::UnableToGetLocalIssuerCertificate:
    case QSslError::UnableToVerifyFirstCertificate:
    case QSslError::SelfSignedCertificate:
    case QSslError::SelfSignedCertificateInChain:
    case QSslError::CertificateUntrusted:
    case QSslError::CertificateRejected:
    case QSslError::InvalidCaCertificate:
        return true;
    default:
        return false;
    }
}

QString socketText(QAbstractSocket::SocketError error, const QString &detail)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return QStringLiteral("not reached: connection refused");
    case QAbstractSocket::HostNotFoundError:
        return QStringLiteral("not reached: host name not found");
    case QAbstractSocket::NetworkError:
        return QStringLiteral("not reached: network or host unreachable");
    default:
        return QStringLiteral("not reached: %1").arg(detail);
    }
}

// The names a certificate is made out to: its alternative names, else its common name.
QStringList namesOf(const QSslCertificate &certificate)
{
    QStringList names;
    const auto alternatives = certificate.subjectAlternativeNames();
    // The map is keyed by the kind of name, so DNS names, addresses and other kinds all end up in
    // one list.
    for (auto it = alternatives.cbegin(); it != alternatives.cend(); ++it)
        names.append(it.value());
    if (names.isEmpty())
        names = certificate.subjectInfo(QSslCertificate::CommonName);
    return names;
}

} // namespace

BrokerProbe::BrokerProbe(const MqttConfig &config, QObject *parent) : QObject(parent), config_(config)
{
    timeout_.setSingleShot(true);
    connect(&timeout_, &QTimer::timeout, this, [this] {
        finish(QStringLiteral("not reached: no connection within %1 s").arg(ProbeMs / 1000));
    });
}

BrokerProbe::~BrokerProbe()
{
    // ~QObject would delete this child too, but only after sslErrors_ and the other members are
    // gone. After finish() the pointer is null and this does nothing.
    delete socket_;
}

void BrokerProbe::start()
{
    // A call during a running probe is dropped; the done() of that probe answers both.
    if (socket_)
        return;
    // Errors left from an earlier probe would make onError() blame a certificate for this one's
    // failure.
    sslErrors_.clear();
    socket_ = new QSslSocket(this);
    connect(socket_, &QAbstractSocket::errorOccurred, this, &BrokerProbe::onError);
    timeout_.start(ProbeMs);
    // Without TLS an open TCP connection already counts as success. No MQTT packet is sent, so a
    // login is not tried here.
    if (!config_.tls) {
        connect(socket_, &QAbstractSocket::connected, this, [this] { finish({}); });
        socket_->connectToHost(config_.host, quint16(config_.port));
        return;
    }
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // The file's authorities replace the system's rather than adding to them, which is why
    // authorities() names one or the other.
    if (!config_.caFile.isEmpty())
        tls.setCaCertificates(QSslCertificate::fromPath(config_.caFile));
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    socket_->setSslConfiguration(tls);
    // The errors are only kept, not ignored, so Qt fails the handshake and errorOccurred follows,
    // where onError() words them.
    connect(socket_, &QSslSocket::sslErrors, this, [this](const QList<QSslError> &errors) { sslErrors_ = errors; });
    connect(socket_, &QSslSocket::encrypted, this, [this] { finish({}); });
    socket_->connectToHostEncrypted(config_.host, quint16(config_.port));
}

void BrokerProbe::onError()
{
    if (!socket_)
        return;
    // This comes first because the socket's own error would only say that the handshake failed.
    if (!sslErrors_.isEmpty()) {
        finish(certificateText());
        return;
    }
    const auto error = socket_->error();
    // A plain MQTT listener takes the TLS greeting for a bad packet and hangs up, before any
    // certificate.
    const bool hungUp = error == QAbstractSocket::RemoteHostClosedError || error == QAbstractSocket::SslHandshakeFailedError;
    // A peer certificate shows that the other side did speak TLS, so a hang-up after one is
    // reported as an ordinary socket error.
    if (config_.tls && hungUp && socket_->peerCertificate().isNull())
        finish(QStringLiteral("no TLS there: the broker hung up at the TLS greeting, as a plain mqtt:// port does (%1)")
                   .arg(socket_->errorString()));
    else
        finish(socketText(error, socket_->errorString()));
}

QString BrokerProbe::certificateText() const
{
    // Needs a non-empty sslErrors_, which onError() has checked: the first error's certificate is
    // used when the socket holds none.
    const QSslCertificate peer = socket_->peerCertificate().isNull() ? sslErrors_.first().certificate()
                                                                     : socket_->peerCertificate();
    QStringList said;
    for (const QSslError &e : sslErrors_) {
        if (isUntrusted(e.error()))
            said.append(QStringLiteral("its certificate is not trusted: issued by \"%1\", which is not among %2")
                            .arg(peer.issuerDisplayName(), authorities()));
        else if (e.error() == QSslError::HostNameMismatch)
            said.append(QStringLiteral("its certificate is for another host: made out to %1, not to %2")
                            .arg(namesOf(peer).join(QLatin1String(", ")), config_.host));
        else
            said.append(QStringLiteral("its certificate: %1").arg(e.errorString()));
    }
    // One broken chain often raises several errors, such as a missing local issuer and an
    // unverifiable first certificate. Both give the same sentence, since it is built from peer,
    // and are said once.
    said.removeDuplicates();
    return said.join(QLatin1String("; "));
}

QString BrokerProbe::authorities() const
{
    return config_.caFile.isEmpty() ? QStringLiteral("the system's certificate authorities")
                                    : QStringLiteral("the authorities of ca_file %1").arg(config_.caFile);
}

void BrokerProbe::finish(const QString &why)
{
    if (!socket_)
        return;
    timeout_.stop();
    // socket_ is cleared and the signals cut before abort(), so nothing the abort raises comes
    // back here. The deletion is deferred because finish() may be running inside one of this
    // socket's own signals.
    QSslSocket *socket = socket_;
    socket_ = nullptr;
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
    // Emitted last, when busy() is already false, so a receiver may call start() again at once.
    emit done(why);
}

QString connackText(int code, const QString &username)
{
    switch (code) {
    case 1:
        return QStringLiteral("refused the connection: it does not take MQTT 3.1.1 (CONNACK code 1)");
    case 2:
        return QStringLiteral("refused the client id (CONNACK code 2): give another client_id");
    case 3:
        return QStringLiteral("refused the connection: the MQTT service is unavailable (CONNACK code 3)");
    case 4:
        return QStringLiteral("refused the login: bad user name or password (CONNACK code 4)%1")
            .arg(username.isEmpty() ? QString() : QStringLiteral(" for the user %1").arg(username));
    case 5:
        // With no user name the likely cause is a broker that wants a login, so the advice differs
        // from that for a named user.
        return username.isEmpty()
            ? QStringLiteral("refused the login: not authorised (CONNACK code 5); it takes no anonymous client: "
                             "give username and password_file")
            : QStringLiteral("refused the login: not authorised (CONNACK code 5): a wrong password, or the user %1 "
                             "may not connect").arg(username);
    // Pass refusals only: 0, which is MQTT's acceptance, would land here and read as a refusal.
    default:
        return QStringLiteral("refused the connection (CONNACK code %1)").arg(code);
    }
}

} // namespace service
