// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// qt6400d as a whole: every line polled side by side in the one event loop, each good reply's
// readings handed to every output the configuration names (sinks.h), and each module's coming
// and going told to them.

#include "config.h"
#include "linepoller.h"
#include "sink.h"

#include <QObject>
#include <QTimer>
#include <memory>
#include <vector>

namespace service {

class Service : public QObject {
    Q_OBJECT
public:
    explicit Service(Config config, QObject *parent = nullptr);
    ~Service() override;

    bool start(QString *why);
    // Ends after the exchanges in flight, once every output has said its last word.
    void stop();
    // Closes the log's day files; the next readings open them afresh (after a rotation).
    void reopenLog();

signals:
    void stopped();

private:
    void lineStopped();
    void sinkStopped();
    void finish();

    Config config_;
    std::vector<std::unique_ptr<LinePoller>> lines_;
    std::vector<std::unique_ptr<Sink>> sinks_;
    QTimer stopTimer_;
    bool stopping_ = false;
    int linesRunning_ = 0;
    int sinksRunning_ = 0;
};

} // namespace service
