// SPDX-License-Identifier: GPL-3.0-or-later
#include "readinglogsink.h"

#include <QDir>
#include <QRegularExpression>

namespace service {

namespace {

// Keeps a log writer for each line and passes it the readings that line takes. start() builds
// folders_ in the order of the lines, so take() can use the line number directly as an index. Each
// folder also remembers its last reported error, which decides whether a failed or recovered write
// is worth a message. Independently of the writing, a timer deletes day files past their keeping
// time.
constexpr int PruneMs = 3600 * 1000;

} // namespace

ReadingLogSink::ReadingLogSink(const LogConfig &config, QObject *parent) : Sink(parent), config_(config)
{
    pruneTimer_.setInterval(PruneMs);
    connect(&pruneTimer_, &QTimer::timeout, this, &ReadingLogSink::removeOldLogs);
}

ReadingLogSink::~ReadingLogSink() = default;

QString ReadingLogSink::describe() const
{
    return QStringLiteral("readings log %1").arg(config_.folder);
}

bool ReadingLogSink::start(const Lines &lines, QString *)
{
    for (const LinePoller *poller : lines) {
        const QString name = poller->config().name;
        // The empty last field means no failure is outstanding, so a first good write says
        // nothing.
        folders_.push_back({name, std::make_unique<acquisition::ReadingLogWriter>(QDir(config_.folder).filePath(name)), {}});
    }
    // The timer first fires an hour from now, so files that grew too old while the service was
    // down go here.
    removeOldLogs();
    pruneTimer_.start();
    return true;
}

void ReadingLogSink::take(int line, int, const TakenReadings &taken)
{
    Folder &folder = folders_[size_t(line)];
    if (folder.log->append(taken.readings, taken.time)) {
        if (!folder.error.isEmpty())
            say(QStringLiteral("line %1: readings log written again").arg(folder.line));
        folder.error.clear();
        return;
    }
    // Only a changed text is said: a hundred failures with the same error give one message, a
    // different error gives another.
    if (folder.log->errorString() != folder.error)
        say(QStringLiteral("line %1: readings log: %2").arg(folder.line, folder.log->errorString()));
    folder.error = folder.log->errorString();
}

void ReadingLogSink::reopen()
{
    for (Folder &folder : folders_)
        folder.log->close();
    say(QStringLiteral("readings log reopened"));
}

void ReadingLogSink::stop()
{
    pruneTimer_.stop();
    for (Folder &folder : folders_)
        folder.log->close();
    Sink::stop();
}

void ReadingLogSink::removeOldLogs()
{
    if (config_.keepDays == 0)
        return;
    // The oldest kept day itself stays: with keepDays 7 on the 10th of a month, the 3rd is kept
    // and the 2nd removed.
    const QDate oldestKept = QDate::currentDate().addDays(-config_.keepDays);
    static const QRegularExpression dayFile(QStringLiteral("^readings-(\\d{4}-\\d{2}-\\d{2})\\.csv$"));
    for (const Folder &line : folders_) {
        QDir folder(QDir(config_.folder).filePath(line.line));
        for (const QString &name : folder.entryList({QStringLiteral("readings-*.csv")}, QDir::Files)) {
            const auto match = dayFile.match(name);
            // The file pattern also lets through names such as readings-old.csv. Those, and
            // impossible days such as month 13, give an invalid date and are left alone.
            const QDate day = match.hasMatch() ? QDate::fromString(match.captured(1), Qt::ISODate) : QDate();
            if (day.isValid() && day < oldestKept && !folder.remove(name))
                say(QStringLiteral("line %1: cannot remove the old day file %2").arg(line.line, folder.filePath(name)));
        }
    }
}

} // namespace service
