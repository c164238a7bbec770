// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The module's serial-number requests (function 0x22 and the search 0x06 0x0C), the texts that
// its replies turn into, and the window-level tables of serial numbers. Qt Core only.


#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <array>
#include <optional>

// The window's description of a request (mscomm/road.h); the programs beside the window use
// only the frames.
namespace rtu {
struct Request;
}

namespace serials {

// Positions that one read reply is decoded for, whatever count was asked.
constexpr int ShownPositions = 16;
// SensorLines holds positions 1 to 64; ImportedSerials entries 1 to 128.
constexpr int SensorLineCount = 64;
constexpr int ImportedCapacity = 128;

// The serial numbers last read (by position) and last imported (by entry), both 1-based.
struct SerialTables {
    std::array<QString, SensorLineCount + 1> SensorLines;      // [0] unused
    std::array<QString, ImportedCapacity + 1> ImportedSerials; // [0] unused
    qint16 ImportedCount = 0;

    // Empty for positions the table does not hold.
    QString sensorLine(int position) const;
    QString importedSerial(int entry) const;
};

// Read serial numbers: address, 0x22, 0x02, channel, 0x00, count, CRC.
QByteArray readSerialsRequest(quint8 address, quint8 channel, quint8 count);
qint16 readSerialsReplyLength(quint8 count);

// What a read reply gives: the listing for txtSn (one 29-character line and CR LF per
// position), the positions decoded in order, their SensorLines texts, and whether every one of
// the 16 shown positions lay inside the reply.
struct ReadListing {
    QString listing;
    QStringList lines; // lines[k] belongs to position k + 1
    bool complete = false;
};
ReadListing decodeReadReply(const QByteArray &reply);

// Eight bytes as two uppercase digits each, separated by single spaces.
QString serialText(const QByteArray &reply, int offset);

// Write one serial number: address, 0x22, 0x0C, channel, position, the first seven serial
// bytes, CRC over offsets 0 to 11, 0x00. The eighth byte is taken only to be overwritten by the
// CRC, as the module expects seven.
QByteArray writeSerialRequest(quint8 address, quint8 channel, quint8 position,
                              const std::array<quint8, 8> &serial);
constexpr int WriteReceiveThreshold = 13;

// The module acknowledges a write with 0x28 in any byte but the last; the state text shows
// that as "28 ".
bool writeDone(const QString &stateText);
// positionText is the position box as it reads when the reply comes.
QString writeDoneText(const QString &positionText, const QString &stateText);
QString writeNotDoneText(const QString &positionText);
QString writeResultText(const QString &positionText, const QString &stateText);

// Manual read-in: address, 0x22, 0x01, channel, position, 0x04, CRC.
QByteArray readInRequest(quint8 address, quint8 channel, quint8 position);
// "写入成功,序列号为：" and the bytes at offsets 3 to 10; nullopt when the reply ends before
// offset 10.
std::optional<QString> readInText(const QByteArray &reply);

// Auto search: address, 0x06, 0x0C, channel, 0x01, count, CRC, 0x00 (9 bytes, 8 shown).
QByteArray searchRequest(quint8 address, quint8 channel, quint8 count);
constexpr int SearchShownBytes = 8;
qint16 searchReplyLength(quint8 count);

// The request values of the four operations.
rtu::Request readSerials(quint8 address, quint8 channel, quint8 count);
rtu::Request writeSerial(quint8 address, quint8 channel, quint8 position,
                         const std::array<quint8, 8> &serial);
rtu::Request readIn(quint8 address, quint8 channel, quint8 position);
rtu::Request search(quint8 address, quint8 channel, quint8 count);

// An imported entry split at every single space into the eight byte texts, each trimmed.
// nullopt when it has fewer than eight fields.
std::optional<std::array<QString, 8>> splitSerial(const QString &entry);
// The fields of the split as the import fills the boxes with them: as many as there are (an
// empty text has none).
QStringList serialFields(const QString &entry);
// The eight bytes of an entry, or nullopt when it has fewer than eight fields or one of the
// first eight is not a hexadecimal byte.
std::optional<std::array<quint8, 8>> serialBytes(const QString &entry);

} // namespace serials
