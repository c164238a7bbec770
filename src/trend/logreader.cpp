// SPDX-License-Identifier: GPL-3.0-or-later
#include "trend/logreader.h"

#include "acquisition/readingcheck.h"
#include "acquisition/readinglog.h"
#include "acquisition/readings.h"
#include "files/regularfile.h"
#include "files/savefile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>

namespace acquisition {

namespace {

// Why a file was not read, for the operator's message; the Chinese is the source text.
struct Text {
    Q_DECLARE_TR_FUNCTIONS(LogReader)
};

// The file passes through one buffer of this size, 4 MiB, whatever its length.
constexpr qsizetype ChunkBytes = 4 << 20;
// No row of ours is this long; a longer line is not one, and is not carried whole.
constexpr qsizetype LongestRow = 256;
constexpr qint64 MsPerSecond = 1000;
// 64-bit like MsPerSecond: some 20000 days times 86400000 is about 1.7e12, far past 32 bits.
constexpr qint64 MsPerDay = 86400 * MsPerSecond;

bool digit(char c)
{
    return c >= '0' && c <= '9';
}

// n digits at p.
bool fixed(const char *p, int n, int &value)
{
    // The caller must know that n characters are readable, as nothing here looks for an end.
    value = 0;
    for (int i = 0; i < n; ++i) {
        if (!digit(p[i]))
            return false;
        value = value * 10 + (p[i] - '0');
    }
    return true;
}

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
qint64 daysFromCivil(int y, int m, int d)
{
    // January and February count to the year before, which puts the leap day last. For 1970-01-01,
    // y is 1969, era 4, yoe 369, doy 306 and doe 135080, and 4 * 146097 + 135080 - 719468 is 0.
    y -= m <= 2;
    // Division truncates towards zero, so a negative y is shifted to round down: -1 gives era -1
    // and yoe 399.
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return qint64(era) * 146097 + doe - 719468;
}

// An unsigned decimal field up to limit; the field is not empty and all digits.
bool number(const char *&p, const char *end, int limit, int &value)
{
    const char *start = p;
    qint64 v = 0;
    while (p < end && digit(*p)) {
        v = v * 10 + (*p - '0');
        // Tested after each digit, so v cannot overflow however long the field is. On refusal
        // value is left unwritten.
        if (v > limit)
            return false;
        ++p;
    }
    value = int(v);
    return p != start;
}

bool comma(const char *&p, const char *end)
{
    if (p >= end || *p != ',')
        return false;
    ++p;
    return true;
}

// "[-]d+.dd" as hundredths, or nothing at all.
bool value(const char *p, const char *end, bool &empty, int &hundredthsOut)
{
    empty = p == end;
    // An empty field is accepted and leaves hundredthsOut alone, so callers look at empty first.
    if (empty)
        return true;
    const bool negative = *p == '-';
    if (negative)
        ++p;
    int whole = 0;
    if (!number(p, end, 100000, whole))
        return false;
    int cents = 0;
    // Exactly two decimals: 21.5 and 21.500 are refused. The length test also keeps fixed() inside
    // the field.
    if (end - p != 3 || *p != '.' || !fixed(p + 1, 2, cents))
        return false;
    // The sign is applied last because "-0.05" has a whole part of 0, which cannot carry it; here
    // it gives -5.
    hundredthsOut = (whole * 100 + cents) * (negative ? -1 : 1);
    return true;
}

} // namespace

bool parseLogTime(const char *begin, const char *end, qint64 &ms)
{
    // yyyy-MM-ddTHH:mm:ss
    if (end - begin < 20 || begin[4] != '-' || begin[7] != '-' || begin[10] != 'T'
        || begin[13] != ':' || begin[16] != ':')
        return false;
    int y, mo, d, h, mi, s;
    // fixed() does not check bounds: the length test above covers these 19 characters and the one
    // read after them.
    if (!fixed(begin, 4, y) || !fixed(begin + 5, 2, mo) || !fixed(begin + 8, 2, d)
        || !fixed(begin + 11, 2, h) || !fixed(begin + 14, 2, mi) || !fixed(begin + 17, 2, s))
        return false;
    // Second 60 admits a leap second, which the sum below turns into the first second of the next
    // minute.
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60)
        return false;
    const char *p = begin + 19;
    int milli = 0;
    if (*p == '.') {
        ++p;
        // Digits weigh 100, 10, 1 and then 0, so ".5" is 500 ms and ".1239" is cut to 123, not
        // rounded.
        int scale = 100;
        const char *digits = p;
        while (p < end && digit(*p)) {
            milli += (*p - '0') * scale;
            scale /= 10;
            ++p;
        }
        if (p == digits)
            return false;
    }
    int offsetMinutes = 0;
    if (p < end && *p == 'Z') {
        ++p;
    } else if (end - p >= 6 && (*p == '+' || *p == '-') && p[3] == ':') {
        int oh, om;
        if (!fixed(p + 1, 2, oh) || !fixed(p + 4, 2, om) || oh > 23 || om > 59)
            return false;
        offsetMinutes = (oh * 60 + om) * (*p == '-' ? -1 : 1);
        p += 6;
    } else {
        return false;
    }
    if (p != end)
        return false;
    // The offset is subtracted to reach UTC: 12:00 at +08:00 has 480 minutes taken off and becomes
    // 04:00.
    ms = daysFromCivil(y, mo, d) * MsPerDay + ((h * 60 + mi) * 60 + s) * MsPerSecond + milli
         - qint64(offsetMinutes) * 60 * MsPerSecond;
    return true;
}

// Splits the bytes at line feeds and hands each line to line(). A line that lies whole in this
// chunk is parsed in place; one begun in an earlier chunk is joined in carry_ first. Chunks must
// come in file order, with finish() after the last.
bool LogParser::feed(const char *data, qsizetype size)
{
    const char *p = data;
    const char *end = data + size;
    while (p < end && state_ != State::Foreign) {
        const char *eol = static_cast<const char *>(std::memchr(p, '\n', std::size_t(end - p)));
        if (!eol) {
            if (!overlong_ && carry_.size() + (end - p) <= LongestRow) {
                carry_.append(p, end - p);
            } else {
                // The text is dropped but the flag stays until the next line feed, so the rest of
                // this line is not taken for a new row.
                overlong_ = true;
                carry_.clear();
            }
            break;
        }
        // Both are tested, since an overlong line also leaves carry_ empty.
        if (carry_.isEmpty() && !overlong_) {
            line(p, eol);
        } else {
            if (!overlong_ && carry_.size() + (eol - p) <= LongestRow) {
                carry_.append(p, eol - p);
                line(carry_.constData(), carry_.constData() + carry_.size());
            } else if (state_ == State::Header) {
                state_ = State::Foreign;
            } else {
                ++skipped_;
            }
            carry_.clear();
            overlong_ = false;
        }
        p = eol + 1;
    }
    return state_ != State::Foreign;
}

void LogParser::finish()
{
    // Runs before the header test below, which can change state_. An empty file passes both tests
    // and is not foreign.
    if (state_ == State::Rows && (!carry_.isEmpty() || overlong_))
        ++skipped_;
    // A file cut within its header line holds no row; only another first line is foreign.
    if (state_ == State::Header && (overlong_ || !carry_.isEmpty())) {
        const QByteArray head = carry_.startsWith(Utf8Bom) ? carry_.mid(3) : carry_;
        if (overlong_ || !QByteArray(LogHeader).startsWith(head))
            state_ = State::Foreign;
    }
    carry_.clear();
    overlong_ = false;
}

void LogParser::line(const char *begin, const char *end)
{
    if (end > begin && end[-1] == '\r')
        --end;
    // Comes before the blank line test, so an empty first line is compared with the header like
    // any other. Later blank lines are not counted at all.
    if (state_ == State::Header) {
        header(begin, end);
        return;
    }
    if (begin == end)
        return;
    switch (row(begin, end)) {
    case RowFate::Taken:
        ++rows_;
        break;
    case RowFate::Skipped:
        ++skipped_;
        break;
    case RowFate::LeftOut:
        ++leftOut_;
        break;
    }
}

void LogParser::header(const char *begin, const char *end)
{
    if (end - begin >= 3 && std::memcmp(begin, Utf8Bom, 3) == 0)
        begin += 3;
    const qsizetype length = qsizetype(std::strlen(LogHeader));
    // The match is exact: an added column or a trailing space makes the file foreign.
    const bool ours = end - begin == length && std::memcmp(begin, LogHeader, std::size_t(length)) == 0;
    state_ = ours ? State::Rows : State::Foreign;
}

bool LogParser::timeOf(const char *begin, const char *end, qint64 &ms)
{
    const qsizetype n = end - begin;
    if (n == lastTime_.size() && std::memcmp(begin, lastTime_.constData(), std::size_t(n)) == 0) {
        ms = lastTimeMs_;
        return true;
    }
    if (!parseLogTime(begin, end, ms))
        return false;
    // Stored only after a good parse, so an unreadable time does not displace the last good one.
    lastTime_ = QByteArray(begin, n);
    lastTimeMs_ = ms;
    return true;
}

LogParser::RowFate LogParser::row(const char *begin, const char *end)
{
    const char *timeEnd = static_cast<const char *>(std::memchr(begin, ',', std::size_t(end - begin)));
    qint64 ms = 0;
    if (!timeEnd || !timeOf(begin, timeEnd, ms))
        return RowFate::Skipped;
    const char *p = timeEnd + 1;
    int address, channel, sensor, raw;
    // The limits keep each number inside the type it is cast to below, and stop address and
    // channel from spilling into their neighbours' bits in group.
    if (!number(p, end, 255, address) || !comma(p, end) || !number(p, end, 255, channel)
        || !comma(p, end) || !number(p, end, HighestSensor, sensor) || !comma(p, end)
        || !number(p, end, 65535, raw) || !comma(p, end))
        return RowFate::Skipped;
    bool empty = false;
    int shown = 0;
    if (!value(p, end, empty, shown))
        return RowFate::Skipped;
    // The value repeats the register, so a row cut short or edited shows itself here.
    if (empty != (raw == AbsentSensor) || (!empty && shown != hundredths(quint16(raw))))
        return RowFate::Skipped;
    const quint32 group = quint32(address) << 24 | quint32(channel) << 16 | quint32(sensor);
    // lastGroup_ starts at 0, which address 0, channel 0, sensor 0 also packs to; the negative
    // index forces the first lookup. A series without room is asked for again at each of its rows.
    if (lastSeries_ < 0 || group != lastGroup_) {
        lastSeries_ = store_.seriesIndex({quint8(address), quint8(channel), quint16(sensor)});
        lastGroup_ = group;
    }
    if (lastSeries_ < 0)
        return RowFate::LeftOut;
    // An absent sensor is stored too, as NoValue, so its time is kept in the series.
    store_.add(lastSeries_, ms, empty ? TrendStore::NoValue : shown);
    return RowFate::Taken;
}

// Rows enter store while the file is being read, so those parsed before a read error stay there.
// The counts are filled in only on success.
LogReadResult readReadingLog(const QString &path, TrendStore &store)
{
    LogReadResult result;
    const QString shown = QDir::toNativeSeparators(path);
    QFile file(path);
    rtu::FileRefusal refusal;
    if (!rtu::openToRead(file, &refusal)) {
        result.error = refusal.errnum != 0 ? Text::tr("无法打开 %1：%2").arg(shown, rtu::systemErrorText(refusal.errnum))
                                           : refusal.text(shown);
        return result;
    }
    LogParser parser(store);
    QByteArray chunk(ChunkBytes, Qt::Uninitialized);
    for (;;) {
        // Cleared so that failureReason() is not handed an error left by an earlier call.
        errno = 0;
        const qint64 got = file.read(chunk.data(), ChunkBytes);
        if (got < 0) {
            result.error = Text::tr("无法读取 %1：%2").arg(shown, rtu::failureReason(file, errno));
            return result;
        }
        // A foreign header ends the loop like the end of the file does; foreign() tells them apart
        // below.
        if (got == 0 || !parser.feed(chunk.constData(), got))
            break;
    }
    parser.finish();
    if (parser.foreign()) {
        result.error = Text::tr("%1 不是温度数据记录文件（第一行应为 %2）")
                           .arg(shown, QString::fromLatin1(LogHeader));
        return result;
    }
    result.ok = true;
    result.rows = parser.rows();
    result.skipped = parser.skipped();
    result.leftOut = parser.leftOut();
    return result;
}

} // namespace acquisition
