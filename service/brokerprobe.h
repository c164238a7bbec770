// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Why the broker could not be reached. The MQTT client library names a certificate that is not
// trusted, a certificate made out to another host and a TLS greeting sent to a plain port
// alike ("a TLS error"), and a refused connection by the system's word alone, so the service
// makes one connection of its own (Qt's, in the event loop) and looks at what happened: the same
// address, the same certificate authorities, the same host name check.

#include "config.h"

#include <QList>
#include <QObject>
#include <QSslError>
#include <QTimer>

class QSslSocket;

namespace service {

class BrokerProbe : public QObject {
    Q_OBJECT
public:
    static constexpr int ProbeMs = 10 * 1000;

    explicit BrokerProbe(const MqttConfig &config, QObject *parent = nullptr);
    ~BrokerProbe() override;

    // One connection; done() follows, with what went wrong, or empty when nothing did.
    void start();
    bool busy() const { return socket_ != nullptr; }

signals:
    void done(const QString &why);

private:
    void onError();
    void finish(const QString &why);
    QString certificateText() const;
    QString authorities() const;

    MqttConfig config_;
    QSslSocket *socket_ = nullptr;
    QList<QSslError> sslErrors_;
    QTimer timeout_;
};

// What a broker's refusal (its CONNACK return code, MQTT 3.1.1) means.
QString connackText(int code, const QString &username);

} // namespace service
