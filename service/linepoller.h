// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One line of the service: its port, one exchange on it at a time, and the modules on it, each
// read at its own interval. A module that stops answering, or answers only with replies that
// fail their checks, is asked only every tenth round until it answers again, so it does not
// hold up the others.

#include "config.h"

#include "acquisition/readingcheck.h"
#include "exchange/exchanger.h"
#include "wire/port.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

namespace service {

// What a line has done since the service started.
struct LineStats {
    qint64 requests = 0;  // exchanges, each with its retries
    qint64 good = 0;
    qint64 missing = 0;   // no reply after every attempt
    qint64 bad = 0;       // a reply that failed its checks after every attempt
    qint64 retries = 0;   // attempts beyond the first
    qint64 overruns = 0;  // rounds that took longer than their interval
    qint64 portLosses = 0;
};

struct ModuleState {
    ModuleConfig config;
    enum class Online { Unknown, Yes, No } online = Online::Unknown;
    QDateTime lastGood;
    qint64 dueMs = 0;     // on the line's clock
    qint64 turn = 0;      // when it last had its turn, to share the line fairly
    int skips = 0;        // rounds still to let pass while offline
};

// A good reply's readings and when its last byte came.
struct TakenReadings {
    acquisition::ChannelReadings readings;
    QDateTime time;
};

class LinePoller : public QObject {
    Q_OBJECT
public:
    // Rounds an offline module lets pass between two of its tries.
    static constexpr int OfflineSkips = 9;
    static constexpr int ReopenMs = 1000;

    explicit LinePoller(const LineConfig &config, QObject *parent = nullptr);

    const LineConfig &config() const { return config_; }
    const LineStats &stats() const { return stats_; }
    const QList<ModuleState> &modules() const { return modules_; }
    bool portOpen() const { return port_.isOpen(); }

    void start();
    // No new exchange; stopped() follows once the one in flight has ended.
    void stop();
    bool isStopped() const { return stopping_ && !exchanger_.busy(); }

signals:
    void readingsTaken(int module, const service::TakenReadings &taken);
    // Every channel of the module's round asked, or the round cut short by a channel that failed.
    void roundEnded(int module);
    void onlineChanged(int module);
    void stopped();

private:
    void open();
    void schedule();
    ModuleState *nextDue();
    void startRound(int module);
    void ask();
    void onFinished(const rtu::ExchangeRecord &outcome);
    void endRound(bool answered);
    void setOnline(int module, bool online);
    QString onlineText(bool online) const;
    void onPortLost();
    void say(const QString &message) const;

    LineConfig config_;
    rtu::LineSettings line_;
    rtu::Port port_;
    rtu::Exchanger exchanger_{port_};
    QList<ModuleState> modules_;
    LineStats stats_;
    QElapsedTimer clock_;
    QTimer wake_;
    QTimer reopen_;
    bool stopping_ = false;
    bool waitingForPort_ = false; // its loss or open failure has been said
    qint64 turns_ = 0;
    int current_ = -1;        // the module whose round runs
    int channelIndex_ = 0;
    rtu::ReplyVerdict roundFault_ = rtu::ReplyVerdict::Missing; // why the last failed channel failed
    qint64 roundDueMs_ = 0;
};

// Standard error, one line each, "qt6400d: " first.
void say(const QString &message);

} // namespace service

Q_DECLARE_METATYPE(service::TakenReadings)
