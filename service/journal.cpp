// SPDX-License-Identifier: GPL-3.0-or-later
#include "journal.h"

#include "files/savefile.h"

#include <QDir>
#include <QRegularExpression>
#include <QtEndian>

#include <algorithm>

namespace service {

namespace {

// Keeps queued messages in numbered segment files, with a mark for how far they are done with.
// open reads back what lies past the saved mark and starts a new segment; append adds records to
// it; settle moves the mark, and saving the mark removes the segments before it. A place packs
// segment number and offset into one integer, so places compare in the order of appending. open
// must succeed before append or settle, which both work on the segment it opened.
constexpr int PlaceShift = 40;
// The low 40 bits hold the offset: segment 2, offset 100 is (2 << 40) + 100.
constexpr qint64 OffsetMask = (qint64(1) << PlaceShift) - 1;
// flags (QoS, retained), topic length, payload length
constexpr int HeaderBytes = 1 + 2 + 4;

Journal::Place placeOf(qint64 number, qint64 offset)
{
    return (number << PlaceShift) | offset;
}

qint64 numberOf(Journal::Place place)
{
    return place >> PlaceShift;
}

// Lays out one message as the header, the topic and the payload, lengths in little endian. The
// first byte has the QoS in its low two bits and the retained flag as 4, so QoS 1 retained gives
// 5. readSegment relies on this same layout.
QByteArray record(const Journal::Entry &entry)
{
    QByteArray bytes(HeaderBytes, Qt::Uninitialized);
    bytes[0] = char(entry.qos | (entry.retained ? 4 : 0));
    qToLittleEndian<quint16>(quint16(entry.topic.size()), bytes.data() + 1);
    qToLittleEndian<quint32>(quint32(entry.payload.size()), bytes.data() + 3);
    return bytes + entry.topic + entry.payload;
}

} // namespace

Journal::Journal(QString folder) : folder_(std::move(folder)) {}

Journal::~Journal()
{
    // Without an open segment the mark may never have been read, and saving it would overwrite the
    // one on disk.
    if (segment_.isOpen())
        saveMark();
}

QString Journal::segmentPath(qint64 number) const
{
    return QDir(folder_).filePath(QStringLiteral("journal-%1.bin").arg(number));
}

QString Journal::markPath() const
{
    return QDir(folder_).filePath(QStringLiteral("sent.mark"));
}

// A mark that cannot be read sends everything the journal still holds again.
Journal::Place Journal::readMark() const
{
    QFile file(markPath());
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = file.readAll().trimmed().split(' ');
    bool numberOk = false, offsetOk = false;
    const qint64 number = fields.value(0).toLongLong(&numberOk);
    const qint64 offset = fields.value(1).toLongLong(&offsetOk);
    // The file holds two numbers, so "3 120" means segment 3, offset 120. A missing field fails
    // its conversion and gives 0, the very start.
    return numberOk && offsetOk && number >= 0 && offset >= 0 ? placeOf(number, offset) : 0;
}

bool Journal::open(std::vector<Entry> *kept, QString *why)
{
    if (!QDir().mkpath(folder_)) {
        *why = QStringLiteral("cannot make %1").arg(folder_);
        return false;
    }
    static const QRegularExpression name(QStringLiteral("^journal-(\\d+)\\.bin$"));
    std::vector<qint64> numbers;
    for (const QString &file : QDir(folder_).entryList({QStringLiteral("journal-*.bin")}, QDir::Files)) {
        // The glob also lets through names without a number, which the expression sorts out.
        if (const auto match = name.match(file); match.hasMatch())
            numbers.push_back(match.captured(1).toLongLong());
    }
    // Sorted as numbers, since by name segment 10 would come before 9 and the messages would be
    // out of order.
    std::sort(numbers.begin(), numbers.end());
    mark_ = readMark();
    for (const qint64 number : numbers) {
        // With segments 4, 5 and 6 and the mark in 5 at 300, 4 is skipped, 5 is read from 300 and
        // 6 from its start; new messages go to 7.
        if (number >= numberOf(mark_))
            readSegment(number, number == numberOf(mark_) ? (mark_ & OffsetMask) : 0, kept);
    }
    // A kill may have cut the last record short: what follows goes to a segment of its own.
    if (!openSegment(numbers.empty() ? 0 : numbers.back() + 1, why))
        return false;
    // Nothing is left to send, so the mark moves to the new segment and the old files can go. This
    // needs kept to come in empty and the new segment to be open.
    if (kept->empty())
        settle(-1);
    return true;
}

bool Journal::readSegment(qint64 number, qint64 from, std::vector<Entry> *kept)
{
    QFile file(segmentPath(number));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    qint64 at = from;
    while (at + HeaderBytes <= bytes.size()) {
        const char *header = bytes.constData() + at;
        const qint64 topicLength = qFromLittleEndian<quint16>(header + 1);
        const qint64 payloadLength = qFromLittleEndian<quint32>(header + 3);
        // A record that runs past the end of the file was cut short, and reading stops there.
        if (at + HeaderBytes + topicLength + payloadLength > bytes.size())
            break;
        Entry entry;
        entry.qos = header[0] & 3;
        entry.retained = (header[0] & 4) != 0;
        entry.topic = bytes.mid(at + HeaderBytes, topicLength);
        entry.payload = bytes.mid(at + HeaderBytes + topicLength, payloadLength);
        entry.place = placeOf(number, at);
        kept->push_back(std::move(entry));
        // A topic of 10 bytes and a payload of 50 move on by 67, header included.
        at += HeaderBytes + topicLength + payloadLength;
    }
    return true;
}

bool Journal::openSegment(qint64 number, QString *why)
{
    segment_.close();
    segment_.setFileName(segmentPath(number));
    if (!segment_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        *why = QStringLiteral("cannot write %1: %2").arg(segment_.fileName(), segment_.errorString());
        return false;
    }
    number_ = number;
    return true;
}

bool Journal::append(Entry &entry, QString *why)
{
    // The size is checked before writing, so a record is never split over two segments, and the
    // last one may carry a segment past the limit.
    if (segment_.size() >= SegmentBytes && !openSegment(number_ + 1, why))
        return false;
    entry.place = placeOf(number_, segment_.size());
    const QByteArray bytes = record(entry);
    if (segment_.write(bytes) != bytes.size()) {
        *why = QStringLiteral("cannot write %1: %2").arg(segment_.fileName(), segment_.errorString());
        // Cuts off a half-written record, which would otherwise make readSegment take the wrong
        // bytes for the next header. The error text is taken first, before this call can change
        // it.
        segment_.resize(entry.place & OffsetMask);
        entry.place = -1;
        return false;
    }
    return true;
}

void Journal::settle(Place place)
{
    // A place is where a record begins, so the record at place itself still counts as unsent.
    const Place mark = place < 0 ? placeOf(number_, segment_.size()) : place;
    if (mark == mark_)
        return;
    mark_ = mark;
    saveMark();
}

void Journal::saveMark()
{
    if (mark_ == savedMark_)
        return;
    // Segments are removed only once the new mark is on disk. If saving fails, savedMark_ stays
    // behind, and a later move of the mark or the destructor tries again.
    if (!rtu::saveWhole(markPath(), QByteArray::number(numberOf(mark_)) + ' ' + QByteArray::number(mark_ & OffsetMask) + '\n'))
        return;
    savedMark_ = mark_;
    removeBefore(numberOf(mark_));
}

// The segment with the mark in it stays, as it may still hold unsent records.
void Journal::removeBefore(qint64 number)
{
    static const QRegularExpression name(QStringLiteral("^journal-(\\d+)\\.bin$"));
    for (const QString &file : QDir(folder_).entryList({QStringLiteral("journal-*.bin")}, QDir::Files)) {
        if (const auto match = name.match(file); match.hasMatch() && match.captured(1).toLongLong() < number)
            QFile::remove(QDir(folder_).filePath(file));
    }
}

} // namespace service
