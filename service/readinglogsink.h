// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The readings log: one folder a line, one CSV file a day, each row flushed; day files older
// than keep_days removed every hour. A write that fails (a full disk) is said once, and once
// more when the log is written again.

#include "config.h"
#include "sink.h"

#include "acquisition/readinglog.h"

#include <QTimer>

#include <memory>

namespace service {

class ReadingLogSink : public Sink {
    Q_OBJECT
public:
    explicit ReadingLogSink(const LogConfig &config, QObject *parent = nullptr);
    ~ReadingLogSink() override;

    QString describe() const override;
    bool start(const Lines &lines, QString *why) override;
    void take(int line, int module, const TakenReadings &taken) override;
    void reopen() override;
    void stop() override;

private:
    struct Folder {
        QString line;
        std::unique_ptr<acquisition::ReadingLogWriter> log;
        QString error;  // the last one said
    };

    void removeOldLogs();

    LogConfig config_;
    std::vector<Folder> folders_;
    QTimer pruneTimer_;
};

} // namespace service
