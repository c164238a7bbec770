// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What became of the readings that did not reach the broker, counted and said as it happens,
// whatever the MQTT client: drops from a full queue (the first at once, then at most once a
// minute), readings in flight the client gave up on (together), and at the stop those still
// unsent, with where they are kept.

#include "config.h"

#include <QObject>
#include <QTimer>

#include <functional>

namespace service {

enum class BrokerState { NeverReached, Away, Connected };

class DeliveryReport : public QObject {
    Q_OBJECT
public:
    static constexpr int DropReportMs = 60 * 1000;
    // The ends a client gives up on come one by one as it finds them: said together.
    static constexpr int LostReportMs = 1000;

    DeliveryReport(const MqttConfig &config, std::function<BrokerState()> state, QObject *parent = nullptr);

    // A readings log keeps every reading: what does not reach the broker is not lost.
    void setLogged(bool logged) { logged_ = logged; }
    void drop();
    void lose(int readings);
    // Whatever is not said yet, at once.
    void sayNow();
    // At the stop: readings that never left the service, or that wait in the client's files.
    void sayUnsent(qint64 readings);
    void sayKeptInFiles(qint64 readings);

    qint64 dropped() const { return dropped_; }
    qint64 lost() const { return lost_; }

private:
    void reportDrops();
    void reportLost();
    QString logNote() const;

    MqttConfig config_;
    std::function<BrokerState()> state_;
    QTimer dropReport_;
    QTimer lostReport_;
    bool logged_ = false;
    qint64 dropped_ = 0;
    qint64 droppedReported_ = 0;
    qint64 lost_ = 0;
    qint64 lostReported_ = 0;
};

} // namespace service
