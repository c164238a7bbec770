// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Keeps the port through an unplug. When the adapter goes away while open, the watcher tries
// once a second to open the same port number again, by the name it is configured with
// (ports.set is read afresh at every try and its links resolved then, so a by-id link finds
// the adapter under whichever ttyUSB number it comes back as), until the device is back or the
// operator picks a port himself. Nothing else of the port changes: a loop that was running
// reads again at its next tick.

#include <QObject>
#include <QString>
#include <QTimer>

namespace rtu {

class SerialComm;

struct LinkEvent {
    enum class Kind { Lost, Reconnected };
    Kind kind = Kind::Lost;
    qint64 timeUs = 0; // monotonicMicros(), the clock of the traffic records
    int port = 0;      // the COM number
    QString device;    // the device as configured: the ports.set path or link
    QString text;      // "串口已断开" or "串口已重新连接"
    QString detail;    // why the port closed; empty for a reconnection
};

class LinkWatcher : public QObject {
    Q_OBJECT
public:
    static constexpr int RetryMs = 1000;

    explicit LinkWatcher(SerialComm &port, QObject *parent = nullptr);

    // Lost and trying to open the port again.
    bool waiting() const { return retry_.isActive(); }

signals:
    // Once when the port closes itself, and once when it is open again.
    void linkEvent(const rtu::LinkEvent &event);

private:
    void onLost(const QString &reason);
    void retry();
    LinkEvent event(LinkEvent::Kind kind, const QString &detail) const;

    SerialComm &port_;
    QTimer retry_;
    int lostPort_ = 0;
};

} // namespace rtu

Q_DECLARE_METATYPE(rtu::LinkEvent)
