// SPDX-License-Identifier: GPL-3.0-or-later
#include "serials/serialfile.h"

#include "numbers/boxnumber.h"
#include "files/regularfile.h"
#include "files/savefile.h"

#include <QCoreApplication>
#include <QFile>
#include <limits>

namespace serials {

namespace {

// The operator's texts, translated in one context; the Chinese is the source text.
struct Text {
    Q_DECLARE_TR_FUNCTIONS(SerialFile)
};

bool isLineEnd(QChar c)
{
    return c == QLatin1Char('\r') || c == QLatin1Char('\n');
}

// The first field as a count: a number that is not whole is rounded as a 16-bit assignment
// rounds it (half to even); text that is not a number counts as 0; nullopt when the value
// does not fit 16 bits.
std::optional<qint16> countField(const QString &field)
{
    if (!rtu::boxNumber(field))
        return qint16(0);
    const auto value = rtu::roundHalfEven(field);
    // 2.5 counts as 2 and 3.5 as 4, while 32768 is refused rather than wrapped to a negative
    // count.
    if (!value || *value < std::numeric_limits<qint16>::min()
        || *value > std::numeric_limits<qint16>::max())
        return std::nullopt;
    return qint16(*value);
}

QString listingLine(int entry, const QString &text)
{
    // Padded to two digits: entry 3 starts with "03#: ", entry 100 with "100#: ".
    return QStringLiteral("%1#: ").arg(entry, 2, 10, QLatin1Char('0')) + text
        + QStringLiteral("\r\n");
}

} // namespace

QByteArray savedFileContent(const SerialTables &tables, qint16 maxSensors)
{
    QByteArray content = QByteArray::number(maxSensors) + "\r\n";
    for (int p = 1; p <= maxSensors; ++p)
        content += '"' + tables.sensorLine(p).toLocal8Bit() + "\"\r\n";
    return content;
}

QString withTxtSuffix(const QString &name)
{
    // The case matters: "a.TXT" becomes "a.TXT.txt".
    if (name.endsWith(QStringLiteral(".txt"), Qt::CaseSensitive))
        return name;
    return name + QStringLiteral(".txt");
}

bool writeSavedFile(const QString &path, const QByteArray &content, QString *error)
{
    return rtu::saveWhole(path, content, error);
}

bool FieldReader::atFieldEnd() const
{
    return pos_ >= text_.size() || text_[pos_] == QLatin1Char(',') || isLineEnd(text_[pos_]);
}

void FieldReader::skipDelimiter()
{
    if (pos_ >= text_.size())
        return;
    if (text_[pos_] == QLatin1Char(',')) {
        ++pos_;
        return;
    }
    // CR LF is taken as one line end; a lone CR or LF also counts as one.
    if (text_[pos_] == QLatin1Char('\r'))
        ++pos_;
    if (pos_ < text_.size() && text_[pos_] == QLatin1Char('\n'))
        ++pos_;
}

std::optional<QString> FieldReader::next()
{
    while (pos_ < text_.size() && (text_[pos_] == QLatin1Char(' ') || text_[pos_] == QLatin1Char('\t')))
        ++pos_;
    // End of text is the one case of nullopt. An empty field gives an empty string, so "a,,b"
    // reads as three fields.
    if (pos_ >= text_.size())
        return std::nullopt;
    QString value;
    if (text_[pos_] == QLatin1Char('"')) {
        const qsizetype close = text_.indexOf(QLatin1Char('"'), pos_ + 1);
        // Without a closing quote the field takes all the remaining text.
        const qsizetype end = close < 0 ? text_.size() : close;
        value = text_.mid(pos_ + 1, end - pos_ - 1);
        pos_ = close < 0 ? end : close + 1;
        // Anything between the closing quote and the delimiter is dropped.
        while (!atFieldEnd())
            ++pos_;
    } else {
        const qsizetype start = pos_;
        while (!atFieldEnd())
            ++pos_;
        value = text_.mid(start, pos_ - start);
    }
    skipDelimiter();
    return value;
}

ImportOutcome importSerials(const QByteArray &content, SerialTables &tables)
{
    ImportOutcome outcome;
    // A NUL byte never occurs in a text file: this is some other kind of file.
    if (content.contains('\0'))
        return outcome;
    FieldReader reader(QString::fromLocal8Bit(content));
    const auto first = reader.next();
    if (!first)
        return outcome;
    const auto count = countField(*first);
    if (!count)
        return outcome;

    // Up to here a refused file leaves the tables untouched. From here on they change as fields
    // are read, and a later failure keeps what was stored so far.
    tables.ImportedCount = *count;
    // Stands for every early return below; only a complete import replaces it.
    outcome.result = ImportOutcome::Result::Failed;
    outcome.listing = Text::tr("该设备共有%1个通道").arg(*count) + QStringLiteral("\r\n");
    for (int b = 1; b <= *count; ++b) {
        if (b > ImportedCapacity)
            return outcome;
        const auto field = reader.next();
        if (!field)
            return outcome;
        tables.ImportedSerials[b] = *field;
        outcome.listing += listingLine(b, *field);
    }

    outcome.boxesFilled = true;
    outcome.boxes = serialFields(tables.importedSerial(1)).mid(0, 8);
    // With fewer than eight fields the boxes are still reported as filled, but the result stays
    // Failed.
    if (outcome.boxes.size() == 8)
        outcome.result = ImportOutcome::Result::Done;
    return outcome;
}

std::optional<QByteArray> readImportFile(const QString &path)
{
    QFile file(path);
    if (!rtu::openToRead(file) || file.size() > MaxImportFileSize)
        return std::nullopt;
    // One byte more than allowed is requested, so a file that grew after the size check is noticed
    // and refused.
    QByteArray content = file.read(MaxImportFileSize + 1);
    if (content.size() > MaxImportFileSize)
        return std::nullopt;
    return content;
}

} // namespace serials
