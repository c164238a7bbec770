// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The readings log: log/readings-YYYY-MM-DD.csv, one file a local day, UTF-8 with a BOM,
// CR LF line ends, one row per register of every good reply. Qt Core only.

#include "acquisition/readingcheck.h"
#include "formats/isotime.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QString>
#include <memory>

namespace acquisition {

inline constexpr char LogHeader[] = "time,address,channel,sensor,raw,value";
inline constexpr char Utf8Bom[] = "\xEF\xBB\xBF";

// The log's folder is the file layout's logFolder(). A file of it: readings-YYYY-MM-DD.csv
QString readingsLogName(const QDate &day);

// The rows' times: ISO 8601 with milliseconds and the time's own offset, as every program
// writes a moment (formats/isotime.h).
inline QByteArray logTimeText(const QDateTime &time)
{
    return rtu::isoTimeText(time);
}

// Appends the rows of readings taken at the time whose text is timeText, each ended by CR LF.
void appendLogRows(QByteArray &out, const QByteArray &timeText, const ChannelReadings &readings);
// The same for one register, for writers that make rows one at a time.
void appendLogRow(QByteArray &out, const QByteArray &timeText, int address, int channel,
                  int sensor, quint16 raw);

// Keeps the day's file open between readings and writes each row with one unbuffered write,
// so a kill loses at most the row being written.
class ReadingLogWriter {
public:
    explicit ReadingLogWriter(QString folder) : folder_(std::move(folder)) {}
    ~ReadingLogWriter();

    // Writes the rows in the file of time's date (in time's own zone). False when the folder
    // or file cannot be made, opened or written; errorString() then says why, and the file is
    // closed so the next append starts afresh.
    bool append(const ChannelReadings &readings, const QDateTime &time);
    QString errorString() const { return error_; }
    QString currentFile() const { return file_ ? file_->fileName() : QString(); }
    void close();

private:
    bool openFor(const QDate &day);
    bool fail(const QString &why);
    bool writeAll(const QByteArray &bytes);

    QString folder_;
    std::unique_ptr<QFile> file_;
    QDate day_;
    QString error_;
};

} // namespace acquisition
