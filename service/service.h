// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// qt6400d as a whole: every line polled side by side in the one event loop, each good reply's
// readings published (and written to the readings log), and the status of every module and of
// the service itself kept retained on the broker.

#include "config.h"
#include "linepoller.h"
#include "publisher.h"

#include "acquisition/readinglog.h"

#include <QObject>
#include <QSet>
#include <QTimer>
#include <memory>
#include <vector>

namespace service {

class Service : public QObject {
    Q_OBJECT
public:
    static constexpr int StatusMs = 10 * 1000;

    explicit Service(Config config, QObject *parent = nullptr);
    ~Service() override;

    bool start(QString *why);
    // Ends after the exchanges in flight: the log closed, the service's status offline.
    void stop();
    // Closes the log's day files; the next readings open them afresh (after a rotation).
    void reopenLog();

    // The payload of a reading: {"time":"...","raw":2525,"value":25.25}, null for an absent sensor.
    static QByteArray readingPayload(const QByteArray &timeText, quint16 raw);
    // The payload of a module's round, its channels in the order read:
    // {"address":1,"sensors":[{"channel":1,"raw":2525,"sensor":1,"value":25.25},...],"time":"..."},
    // the time the round's last reply's.
    static QByteArray roundPayload(const std::vector<TakenReadings> &round);

signals:
    void stopped();

private:
    struct Line {
        std::unique_ptr<LinePoller> poller;
        std::unique_ptr<acquisition::ReadingLogWriter> log;
        QString logError;  // the last one said, so a full disk is said once
        QByteArray topic;  // <topic>/<line>
        std::vector<std::vector<TakenReadings>> rounds; // with module payloads: each module's so far
    };

    void onReadings(Line &line, int module, const TakenReadings &taken);
    void publishReadings(Line &line, int module, const TakenReadings &taken);
    void onRoundEnded(Line &line, int module);
    void writeLog(Line &line, const TakenReadings &taken);
    void announce(Line &line, int module, const acquisition::ChannelReadings &readings, int k);
    QByteArray discoveryRecord(const Line &line, int module, const acquisition::ChannelReadings &readings, int k,
                               const QString &id) const;
    void publishModuleStatus(Line &line, int module, bool stopping = false);
    void onMessage(const QByteArray &topic, const QByteArray &payload);
    void publishStatus();
    QByteArray statusPayload(bool online) const;
    QByteArray statusTopic() const;
    void removeOldLogs();
    void lineStopped();
    void finish();

    Config config_;
    Publisher publisher_;
    std::vector<Line> lines_;
    QSet<QByteArray> announced_;  // sensors whose discovery record is out
    QTimer statusTimer_;
    QTimer pruneTimer_;
    QTimer stopTimer_;
    bool stopping_ = false;
    int linesRunning_ = 0;
    bool publisherStopped_ = false;
};

} // namespace service
