// SPDX-License-Identifier: GPL-3.0-or-later
#include "monitor/monitorsave.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace app {

namespace {

// Turns the rows the model currently shows into text for a file or the clipboard, and asks for the
// file's path. It writes nothing to disk itself. Both text builders read through rowText, so they
// follow the errors-only filter.
struct Text {
    Q_DECLARE_TR_FUNCTIONS(frmMonitor)
};

} // namespace

QString chooseTrafficFile(kit::CommonDialog &dialog, const QString &folder)
{
    dialog.InitDir = folder + QLatin1Char('/');
    dialog.Flags = kit::CommonDialog::OverwritePrompt;
    dialog.Filter = Text::tr("文本文件 (*.txt)|*.txt|所有文件 (*)|*");
    dialog.DialogTitle = Text::tr("保存通信记录");
    dialog.CancelError = false;
    if (!dialog.ShowSave() || dialog.FileName.isEmpty())
        return {};
    QString path = QDir(folder).absoluteFilePath(dialog.FileName);
    // Only a name without a suffix gets one: log becomes log.txt, log.csv stays.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".txt");
    return path;
}

QByteArray trafficFileText(const TrafficModel &model)
{
    QByteArray content("\xEF\xBB\xBF");
    content += model.headerText().toUtf8() + "\r\n";
    for (int row = 0; row < model.rowCount(); ++row)
        content += model.rowText(row).toUtf8() + "\r\n";
    return content;
}

QString rowsText(const TrafficModel &model, QList<int> rows)
{
    // Rows may arrive in the order they were selected; the list is a copy, so the caller's keeps
    // its order.
    std::sort(rows.begin(), rows.end());
    QString text;
    for (int row : std::as_const(rows))
        text += model.rowText(row) + QLatin1Char('\n');
    return text;
}

} // namespace app
