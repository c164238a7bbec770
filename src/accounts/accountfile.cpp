// SPDX-License-Identifier: GPL-3.0-or-later
#include "accounts/accountfile.h"

#include "files/regularfile.h"
#include "files/savefile.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>

namespace app {

namespace {

// Turns the bytes of an account file into records and back, and moves records in and out of the
// user table. Reading decodes the whole content first, then FieldReader hands out one field per
// call and parseAccountRecords pairs them up. Writing goes the other way: all records are
// formatted in memory before any file is changed, so one that does not fit leaves the file
// untouched. The reader accepts unquoted fields too, while the writer quotes both fields of a
// record.
bool isLineEnd(QChar c) { return c == u'\r' || c == u'\n'; }
bool isBlank(QChar c) { return c == u' ' || c == u'\t'; }

// Walks the text field by field. A quoted field stops at a line end when its closing quote is
// missing, so one bad line cannot swallow the records after it.
class FieldReader {
public:
    explicit FieldReader(const QString &text) : text_(text) {}

    std::optional<QString> next()
    {
        skipSeparators();
        if (pos_ >= text_.size())
            return std::nullopt;
        QString field = text_.at(pos_) == u'"' ? quoted() : unquoted();
        // What stands between a closing quote and the comma or line end belongs to no field.
        while (pos_ < text_.size() && text_.at(pos_) != u',' && !isLineEnd(text_.at(pos_)))
            ++pos_;
        if (pos_ < text_.size() && text_.at(pos_) == u',') {
            ++pos_;
            afterComma_ = true;
        } else {
            afterComma_ = false;
        }
        return field;
    }

private:
    // Blank lines and blanks before a field are skipped; right after a comma a line end ends
    // the (empty) field instead, so "name," still gives two fields.
    void skipSeparators()
    {
        while (pos_ < text_.size()) {
            const QChar c = text_.at(pos_);
            // In "a,\r\nb,c" the comma sets afterComma_, so the CR stops the skipping and an empty
            // field comes back; that call clears the flag, and the next one skips CR LF and reads
            // "b".
            if (isBlank(c) || (isLineEnd(c) && !afterComma_))
                ++pos_;
            else
                break;
        }
    }

    QString quoted()
    {
        const qsizetype start = ++pos_;
        while (pos_ < text_.size() && text_.at(pos_) != u'"' && !isLineEnd(text_.at(pos_)))
            ++pos_;
        // Taken as it stands, without the trimming of unquoted(), so blanks at either end of a
        // quoted name or password survive.
        QString field = text_.mid(start, pos_ - start);
        if (pos_ < text_.size() && text_.at(pos_) == u'"')
            ++pos_;
        return field;
    }

    QString unquoted()
    {
        const qsizetype start = pos_;
        while (pos_ < text_.size() && text_.at(pos_) != u',' && !isLineEnd(text_.at(pos_)))
            ++pos_;
        // A quote inside an unquoted field could never be written back: it is dropped.
        QString field = text_.mid(start, pos_ - start).trimmed();
        field.remove(u'"');
        return field;
    }

    // Only a reference: the text must outlive the reader, as the local string in
    // parseAccountRecords does.
    const QString &text_;
    qsizetype pos_ = 0;
    bool afterComma_ = false;
};

QString decodeLocal(const QByteArray &bytes)
{
    QStringDecoder decode(QStringConverter::System);
    return decode(bytes);
}

QByteArray encodeLocal(const QString &text)
{
    QStringEncoder encode(QStringConverter::System);
    return encode(text);
}

} // namespace

bool fitsRecord(const QString &text)
{
    // Commas and blanks are fine, because the writer quotes each field and quoted() stops only at
    // a quote or a line end.
    return !text.contains(u'"') && !text.contains(u'\r') && !text.contains(u'\n');
}

QList<AccountRecord> parseAccountRecords(const QByteArray &content, int maxRecords)
{
    const QString text = decodeLocal(content);
    FieldReader reader(text);
    QList<AccountRecord> records;
    // Fields pair up by order, not by line: "a\r\nb,c" gives (a, b) and then (c, empty).
    while (records.size() < maxRecords) {
        const auto name = reader.next();
        if (!name)
            break;
        // The name was read in its own statement, so the second next() is sure to take the field
        // after it. A text ending right after "name," has no field left, and the password becomes
        // empty here.
        records.append({*name, reader.next().value_or(QString())});
    }
    return records;
}

std::optional<QByteArray> formatAccountRecord(const AccountRecord &record)
{
    if (!fitsRecord(record.name) || !fitsRecord(record.field))
        return std::nullopt;
    // Two empty parts give "","" and CR LF, which reads back as one record of two empty fields.
    return encodeLocal(u'"' + record.name + QStringLiteral("\",\"") + record.field + u'"')
        + "\r\n";
}

namespace {

std::optional<QByteArray> formatAll(const QList<AccountRecord> &records)
{
    QByteArray bytes;
    for (const auto &record : records) {
        const auto line = formatAccountRecord(record);
        if (!line)
            return std::nullopt;
        bytes += *line;
    }
    return bytes;
}

} // namespace

AccountFile readAccountFile(const QString &path, int maxRecords)
{
    QFile file(path);
    rtu::FileRefusal refusal;
    if (!rtu::openToRead(file, &refusal))
        return {refusal.kind == rtu::FileKind::Missing ? FileRead::Missing : FileRead::Unreadable, {}};
    const QByteArray content = file.readAll();
    // readAll() returns whatever it got before an error; without this check a partial list would
    // pass for the whole store.
    if (file.error() != QFileDevice::NoError)
        return {FileRead::Unreadable, {}};
    return {FileRead::Ok, parseAccountRecords(content, maxRecords)};
}

bool appendAccountRecords(const QString &path, const QList<AccountRecord> &records)
{
    auto bytes = formatAll(records);
    if (!bytes)
        return false;
    QFile file(path);
    // An empty file needs no separator. Neither does one that cannot be opened here; appendWhole()
    // then decides the result.
    if (rtu::openToRead(file) && file.size() > 0) {
        char last = 0;
        if (!file.seek(file.size() - 1) || !file.getChar(&last))
            return false;
        // A lone LF counts as a line end too; after a last byte such as a quote, CR LF goes in
        // front of the new records.
        if (last != '\n')
            bytes->prepend("\r\n");
    }
    file.close();
    return rtu::appendWhole(path, *bytes);
}

bool rewriteAccountFile(const QString &path, const QList<AccountRecord> &records)
{
    const auto bytes = formatAll(records);
    if (!bytes)
        return false;
    return rtu::saveWhole(path, *bytes);
}

void fillUserTable(UserTable &users, const QList<AccountRecord> &records)
{
    const int count = int(qMin<qsizetype>(records.size(), UserTable::Slots));
    // Both lists get their full length even for few records, since matchingSlots() indexes every
    // slot. Records beyond the last slot are dropped.
    users.UserNames = QStringList(UserTable::Slots, QString());
    users.UserPasswords = QStringList(UserTable::Slots, QString());
    for (int slot = 0; slot < count; ++slot) {
        users.UserNames[slot] = records.at(slot).name;
        users.UserPasswords[slot] = records.at(slot).field;
    }
    users.UserCount = qint16(count);
}

QList<AccountRecord> tableRecords(const UserTable &users)
{
    QList<AccountRecord> records;
    // UserCount must not exceed the length of either list, as at() does no clamping.
    for (int slot = 0; slot < users.UserCount; ++slot)
        records.append({users.UserNames.at(slot), users.UserPasswords.at(slot)});
    return records;
}

} // namespace app
