// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The serial-number text file: written by the save from SensorLines, read back by the import
// into ImportedSerials. Qt Core only.

#include "serials/serialframes.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace serials {

// The count line, then one double-quoted SensorLines entry per position 1 to maxSensors,
// every line ended by CR LF. Positions the table does not hold give "" alone.
QByteArray savedFileContent(const SerialTables &tables, qint16 maxSensors);

// The chosen name with ".txt" appended unless it already ends in exactly ".txt".
QString withTxtSuffix(const QString &name);

// Replaces (or creates) the file in one step, so a failed write leaves no half file. On
// failure returns false and, when error is given, the reason.
bool writeSavedFile(const QString &path, const QByteArray &content, QString *error = nullptr);

// Fields of an import file: a field ends at a comma or a line end (CR LF, or a lone CR or LF);
// blanks before it are skipped; a field opening with a double quote runs to the next double
// quote, commas included, and whatever follows the closing quote up to the next comma or line
// end is dropped.
class FieldReader {
public:
    explicit FieldReader(const QString &text) : text_(text) {}
    // nullopt at the end of the file.
    std::optional<QString> next();

private:
    void skipDelimiter();
    bool atFieldEnd() const;

    QString text_;
    qsizetype pos_ = 0;
};

// A file larger than this cannot be a serial-number file (at most 129 short fields) and is
// refused before it is read.
constexpr qint64 MaxImportFileSize = 1024 * 1024;

// The result of one import, for the panel to show.
struct ImportOutcome {
    // Refused: the file is empty, not text, too large, or its count does not fit 16 bits;
    // nothing changed. Failed: the tables, the listing and maybe some boxes changed, then the
    // failure message is due. Done: all went well.
    enum class Result { Done, Failed, Refused };
    Result result = Result::Refused;
    QString listing;          // the whole new text of txtSn
    bool boxesFilled = false; // whether the eight boxes were reached
    QStringList boxes;        // texts for txtSenseSn(0) onwards; fewer than eight on failure
};

// Reads content into tables.ImportedCount and the entries of tables.ImportedSerials that the
// count reaches; later entries keep what an earlier import left there.
ImportOutcome importSerials(const QByteArray &content, SerialTables &tables);

// The file's bytes, or nullopt when it cannot be opened or is larger than MaxImportFileSize.
// The file is closed again before this returns.
std::optional<QByteArray> readImportFile(const QString &path);

} // namespace serials
