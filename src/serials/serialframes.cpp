// SPDX-License-Identifier: GPL-3.0-or-later
#include "serials/serialframes.h"

#include "mscomm/road.h"

#include "numbers/boxnumber.h"
#include "modbus/framecodec.h"
#include "modbus/requesttable.h"

#include <QCoreApplication>

namespace serials {

namespace {

// The operator's texts, translated in one context; the Chinese is the source text.
struct Text {
    Q_DECLARE_TR_FUNCTIONS(SerialFrames)
};

QString twoDigits(qint64 n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

} // namespace

rtu::Request readSerials(quint8 address, quint8 channel, quint8 count)
{
    rtu::Request request;
    request.kind = rtu::RequestKind::SerialRead;
    request.frame = readSerialsRequest(address, channel, count);
    request.replyLength = readSerialsReplyLength(count);
    request.threshold = request.replyLength;
    request.inputLen = request.replyLength;
    request.awaited = request.replyLength;
    return request;
}

rtu::Request writeSerial(quint8 address, quint8 channel, quint8 position,
                         const std::array<quint8, 8> &serial)
{
    rtu::Request request;
    request.kind = rtu::RequestKind::SerialWrite;
    request.frame = writeSerialRequest(address, channel, position, serial);
    request.replyLength = qint16(rtu::replyLength(rtu::RequestKind::SerialWrite));
    // One below ReplyLength: a reply that comes in pieces can be taken as empty, and is then
    // judged not done.
    request.threshold = WriteReceiveThreshold;
    request.awaited = request.replyLength;
    request.preparation = rtu::Request::Preparation::ForReplies;
    return request;
}

rtu::Request readIn(quint8 address, quint8 channel, quint8 position)
{
    rtu::Request request;
    request.kind = rtu::RequestKind::ReadIn;
    request.frame = readInRequest(address, channel, position);
    request.replyLength = qint16(rtu::replyLength(rtu::RequestKind::ReadIn));
    request.threshold = request.replyLength;
    request.awaited = request.replyLength;
    return request;
}

rtu::Request search(quint8 address, quint8 channel, quint8 count)
{
    rtu::Request request;
    request.kind = rtu::RequestKind::Search;
    request.frame = searchRequest(address, channel, count);
    request.shown = SearchShownBytes;
    request.replyLength = searchReplyLength(count);
    request.threshold = request.replyLength;
    request.awaited = request.replyLength;
    return request;
}

QString SerialTables::sensorLine(int position) const
{
    return position >= 1 && position <= SensorLineCount ? SensorLines[position] : QString();
}

QString SerialTables::importedSerial(int entry) const
{
    return entry >= 1 && entry <= ImportedCapacity ? ImportedSerials[entry] : QString();
}

QByteArray readSerialsRequest(quint8 address, quint8 channel, quint8 count)
{
    return rtu::buildRequest(rtu::RequestKind::SerialRead, {.address = address, .channel = channel, .count = count});
}

qint16 readSerialsReplyLength(quint8 count)
{
    return qint16(rtu::replyLength(rtu::RequestKind::SerialRead, count));
}

QString serialText(const QByteArray &reply, int offset)
{
    QStringList bytes;
    for (int i = offset; i < offset + 8 && i < reply.size(); ++i)
        bytes << rtu::FormatHex(quint8(reply[i]));
    return bytes.join(QLatin1Char(' '));
}

ReadListing decodeReadReply(const QByteArray &reply)
{
    ReadListing result;
    result.complete = true;
    for (int p = 1; p <= ShownPositions; ++p) {
        // Position p's bytes must all lie ahead of the two CRC bytes.
        if (reply.size() < 8 * p + 5) {
            result.complete = false;
            break;
        }
        const QString line = serialText(reply, 8 * p - 5);
        result.lines << line;
        result.listing += twoDigits(p) + QStringLiteral(":   ") + line + QStringLiteral("\r\n");
    }
    return result;
}

QByteArray writeSerialRequest(quint8 address, quint8 channel, quint8 position,
                              const std::array<quint8, 8> &serial)
{
    return rtu::buildRequest(rtu::RequestKind::SerialWrite,
                             {.address = address, .channel = channel, .position = position, .serial = serial});
}

bool writeDone(const QString &stateText)
{
    return stateText.contains(QStringLiteral("28 "));
}

QString writeDoneText(const QString &positionText, const QString &stateText)
{
    const auto position = rtu::floorNumber(positionText);
    const QString shown = position ? twoDigits(*position) : positionText;
    // From the 11th character on: reply offsets 3 to the end, without the leading space.
    return Text::tr("成功写入%1#序列号:%2").arg(shown, stateText.mid(10));
}

QString writeNotDoneText(const QString &positionText)
{
    return Text::tr("写入%1 #序列号失败或序列号不正确").arg(positionText);
}

QString writeResultText(const QString &positionText, const QString &stateText)
{
    return writeDone(stateText) ? writeDoneText(positionText, stateText)
                                : writeNotDoneText(positionText);
}

QByteArray readInRequest(quint8 address, quint8 channel, quint8 position)
{
    return rtu::buildRequest(rtu::RequestKind::ReadIn, {.address = address, .channel = channel, .position = position});
}

std::optional<QString> readInText(const QByteArray &reply)
{
    if (reply.size() < 11)
        return std::nullopt;
    QString text = Text::tr("写入成功,序列号为：");
    for (int i = 3; i <= 10; ++i)
        text += QLatin1Char(' ') + rtu::FormatHex(quint8(reply[i]));
    return text;
}

QByteArray searchRequest(quint8 address, quint8 channel, quint8 count)
{
    return rtu::buildRequest(rtu::RequestKind::Search, {.address = address, .channel = channel, .count = count});
}

qint16 searchReplyLength(quint8 count)
{
    return qint16(rtu::replyLength(rtu::RequestKind::Search, count));
}

QStringList serialFields(const QString &entry)
{
    if (entry.isEmpty())
        return {};
    QStringList fields = entry.split(QLatin1Char(' '));
    for (QString &field : fields)
        field = field.trimmed();
    return fields;
}

std::optional<std::array<QString, 8>> splitSerial(const QString &entry)
{
    const QStringList fields = serialFields(entry);
    if (fields.size() < 8)
        return std::nullopt;
    std::array<QString, 8> eight;
    for (int i = 0; i < 8; ++i)
        eight[i] = fields[i];
    return eight;
}

std::optional<std::array<quint8, 8>> serialBytes(const QString &entry)
{
    const auto fields = splitSerial(entry);
    if (!fields)
        return std::nullopt;
    std::array<quint8, 8> bytes{};
    for (int i = 0; i < 8; ++i) {
        const auto b = rtu::hexByte((*fields)[i]);
        if (!b)
            return std::nullopt;
        bytes[i] = *b;
    }
    return bytes;
}

} // namespace serials
