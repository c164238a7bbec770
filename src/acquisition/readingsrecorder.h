// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The readings log as the operator sees it: the switch "记录温度数据" (kept in log.set), the
// folder command, and the one message when the log cannot be written. The log is a second
// reader of the replies: the boxes and the reads go on as they are, log or no log.

#include "acquisition/readinglog.h"
#include "acquisition/readingsfeed.h"
#include "kit/formcontext.h"

#include <QEvent>
#include <QObject>
#include <QUrl>
#include <functional>

class QAction;

namespace acquisition {

class ReadingsRecorder : public QObject {
    Q_OBJECT
public:
    // Adds actLogReadings and actOpenLogFolder to the menu mnuTools and takes the switch from
    // log.set.
    ReadingsRecorder(const kit::FormContext &ctx, ReadingsFeed &feed, QObject *parent = nullptr);
    ~ReadingsRecorder() override;

    bool logging() const { return logging_; }
    // The operator's switch: kept in log.set for the next start.
    void setLogging(bool on);
    void openLogFolder();
    QString logFolder() const;

    // Seams, so tests launch no file manager and wait on no window. showFailure must not
    // block: it is called while reads go on.
    std::function<bool(const QUrl &folder)> openUrl;
    std::function<void(const QString &text)> showFailure;

protected:
    bool event(QEvent *event) override;

private:
    static QEvent::Type writeEvent();
    void take(const TakenReadings &taken);
    void writePending();
    void stopAfterFailure(const QString &why);
    void showFailureBox(const QString &text);
    bool saveSwitch(bool on, QString &why) const;

    kit::FormContext ctx_;
    ReadingLogWriter writer_;
    QList<TakenReadings> pending_;
    QAction *logAction_ = nullptr;
    bool logging_ = false;
};

// log.set: "1" or "0" and CR LF. A missing or unreadable file, or any other content, is off;
// a FIFO, a device or a folder in its place is never read, and *refused says what stood there.
bool readLogSwitch(const QString &path, QString *refused = nullptr);

} // namespace acquisition
