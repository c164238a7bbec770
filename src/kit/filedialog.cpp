// SPDX-License-Identifier: GPL-3.0-or-later
#include "kit/filedialog.h"

#include <QFileDialog>
#include <QStringList>

namespace kit {

namespace {

// "txt|*.txt|all|*.*" becomes the name filters "txt (*.txt)" and "all (*.*)". A name that
// already ends in its pattern in brackets ("序列号文件 (*.txt)") is taken as it is, so the
// pattern is not shown twice.
QStringList nameFilters(const QString &filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        const QString pattern = QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' '));
        const QString bracketed = QStringLiteral("(%1)").arg(pattern);
        filters << (parts[i].trimmed().endsWith(bracketed) ? parts[i].trimmed()
                                                           : QStringLiteral("%1 %2").arg(parts[i], bracketed));
    }
    return filters;
}

} // namespace

FileDialog::FileDialog(QWidget *window) : CommonDialog(window), window_(window) {}

bool FileDialog::ShowOpen()
{
    QFileDialog dialog(window_, DialogTitle, InitDir);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (Flags & AllowMultiselect)
        dialog.setFileMode(QFileDialog::ExistingFiles);
    else
        dialog.setFileMode((Flags & FileMustExist) ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setNameFilters(nameFilters(Filter));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    FileNames = dialog.selectedFiles();
    FileName = FileNames.first();
    return true;
}

bool FileDialog::ShowSave()
{
    QFileDialog dialog(window_, DialogTitle, InitDir);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(nameFilters(Filter));
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !(Flags & OverwritePrompt));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    FileName = dialog.selectedFiles().first();
    FileNames = QStringList{FileName};
    return true;
}

} // namespace kit
