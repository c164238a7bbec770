// SPDX-License-Identifier: GPL-3.0-or-later
#include "acquisition/readinglog.h"

#include "acquisition/readings.h"
#include "files/regularfile.h"
#include "files/savefile.h"
#include "formats/decimal.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cerrno>

namespace acquisition {

namespace {

// Why a log cannot be written, for the operator's message; the Chinese is the source text.
struct Text {
    Q_DECLARE_TR_FUNCTIONS(ReadingLog)
};

// Two decimals from whole hundredths, as the value boxes show them.
void appendValue(QByteArray &out, quint16 raw)
{
    if (raw != AbsentSensor)
        rtu::appendHundredths(out, hundredths(raw));
}

QByteArray headerLine()
{
    return QByteArray(Utf8Bom) + LogHeader + "\r\n";
}

// A file begun by another program is not ours to append to: its first line must be the
// header, after an optional BOM.
bool hasOurHeader(QFile &file)
{
    const QByteArray head = file.read(sizeof(Utf8Bom) + sizeof(LogHeader) + 1);
    QByteArray line = head.startsWith(Utf8Bom) ? head.mid(3) : head;
    const QByteArray header(LogHeader);
    return line.startsWith(header + "\r\n") || line.startsWith(header + "\n");
}

} // namespace

QString readingsLogName(const QDate &day)
{
    return QStringLiteral("readings-%1.csv").arg(day.toString(QStringLiteral("yyyy-MM-dd")));
}

void appendLogRow(QByteArray &out, const QByteArray &timeText, int address, int channel,
                  int sensor, quint16 raw)
{
    out.append(timeText);
    out.append(',');
    rtu::appendDigits(out, address, 1);
    out.append(',');
    rtu::appendDigits(out, channel, 1);
    out.append(',');
    rtu::appendDigits(out, sensor, 1);
    out.append(',');
    rtu::appendDigits(out, raw, 1);
    out.append(',');
    appendValue(out, raw);
    out.append("\r\n", 2);
}

void appendLogRows(QByteArray &out, const QByteArray &timeText, const ChannelReadings &readings)
{
    for (int k = 0; k < readings.raw.size(); ++k)
        appendLogRow(out, timeText, readings.address, readings.channel, readings.sensor(k),
                     readings.raw[k]);
}

// ---- writer ----

ReadingLogWriter::~ReadingLogWriter() = default;

void ReadingLogWriter::close()
{
    file_.reset();
    day_ = QDate();
}

bool ReadingLogWriter::append(const ChannelReadings &readings, const QDateTime &time)
{
    const QDate day = time.date();
    // A file removed while open would swallow every later row unseen: it is made anew.
    if (file_ && (day != day_ || !QFileInfo::exists(file_->fileName())))
        close();
    if (!file_ && !openFor(day))
        return false;
    const QByteArray timeText = logTimeText(time);
    // A channel's rows go in whole or not at all.
    QByteArray rows;
    for (int k = 0; k < readings.raw.size(); ++k)
        appendLogRow(rows, timeText, readings.address, readings.channel, readings.sensor(k),
                     readings.raw[k]);
    return writeAll(rows);
}

bool ReadingLogWriter::openFor(const QDate &day)
{
    if (!QDir().mkpath(folder_))
        return fail(Text::tr("无法创建文件夹 %1").arg(QDir::toNativeSeparators(folder_)));
    const QString path = QDir(folder_).filePath(readingsLogName(day));
    bool needsHeader = true;
    bool needsLineEnd = false;
    QFile existing(path);
    rtu::FileRefusal refusal;
    const bool opened = rtu::openToRead(existing, &refusal);
    if (!opened && refusal.kind != rtu::FileKind::Missing)
        return fail(refusal.text(path));
    if (opened && existing.size() > 0) {
        if (!hasOurHeader(existing))
            return fail(Text::tr("%1 不是温度数据记录文件").arg(QDir::toNativeSeparators(path)));
        existing.seek(existing.size() - 1);
        // A row cut off by a kill is closed before the next one, so it stays a single bad row.
        needsLineEnd = existing.read(1) != "\n";
        needsHeader = false;
    }
    existing.close();
    file_ = std::make_unique<QFile>(path);
    if (!file_->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return fail(Text::tr("%1：%2").arg(QDir::toNativeSeparators(path), rtu::failureReason(*file_, errno)));
    day_ = day;
    if (needsHeader && !writeAll(headerLine()))
        return false;
    if (needsLineEnd && !writeAll("\r\n"))
        return false;
    return true;
}

// A write the disk takes only in part is followed by one for the rest: the system names its
// reason (a full disk) only to a write that got nothing in. What went in is then taken out
// again, so the log never ends in half a row.
bool ReadingLogWriter::writeAll(const QByteArray &bytes)
{
    const qint64 before = file_->size();
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 n = file_->write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0) {
            const QString why = rtu::failureReason(*file_, errno);
            file_->resize(before);
            return fail(Text::tr("%1：%2").arg(QDir::toNativeSeparators(file_->fileName()), why));
        }
        done += n;
    }
    return true;
}

bool ReadingLogWriter::fail(const QString &why)
{
    error_ = why;
    close();
    return false;
}

} // namespace acquisition
