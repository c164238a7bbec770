// SPDX-License-Identifier: GPL-3.0-or-later
#include "trend/trendfiles.h"

#include "trend/logreader.h"
#include "trend/trendparts.h"

#include <QFileInfo>

#include <algorithm>

namespace app {

using trendparts::Text;

// Lets the operator pick logs and an export path through the form's shared dialog, and loads the
// picked logs into a store. A refused file adds its reason to the result and the loop goes on, so
// one bad file does not stop the others. Rows from the files are mixed in the store as they come,
// and the series are sorted once after the last file.
OpenedLogs readLogFiles(QStringList paths, acquisition::TrendStore &store)
{
    std::sort(paths.begin(), paths.end());
    OpenedLogs opened;
    for (const QString &path : std::as_const(paths)) {
        const auto result = acquisition::readReadingLog(path, store);
        if (!result.ok) {
            opened.refused << result.error;
            continue;
        }
        const QString name = QFileInfo(path).fileName();
        opened.shown << name;
        if (result.skipped > 0)
            opened.skipped << Text::tr("%1 中有 %2 行不是温度数据，已跳过。").arg(name).arg(result.skipped);
    }
    store.sortSeries();
    return opened;
}

QStringList chooseLogFiles(const kit::FormContext &ctx)
{
    kit::CommonDialog &dialog = *ctx.dialog;
    dialog.DialogTitle = Text::tr("打开记录");
    dialog.Filter = Text::tr("温度数据记录 (*.csv)|*.csv|所有文件（*）|*.*");
    dialog.Flags = kit::CommonDialog::FileMustExist | kit::CommonDialog::HideReadOnly
                   | kit::CommonDialog::AllowMultiselect;
    dialog.InitDir = ctx.files.logFolder();
    // The dialog object is shared, so names left by an earlier use are cleared before it is shown.
    dialog.FileName.clear();
    dialog.FileNames.clear();
    if (!dialog.ShowOpen())
        return {};
    // When the list is empty the single FileName is the choice.
    return dialog.FileNames.isEmpty() ? QStringList{dialog.FileName} : dialog.FileNames;
}

QString chooseExportPath(const kit::FormContext &ctx)
{
    kit::CommonDialog &dialog = *ctx.dialog;
    dialog.DialogTitle = Text::tr("导出图片");
    dialog.Filter = Text::tr("PNG 图片 (*.png)|*.png");
    dialog.Flags = kit::CommonDialog::OverwritePrompt | kit::CommonDialog::HideReadOnly;
    dialog.InitDir = ctx.files.logFolder();
    dialog.FileName = Text::tr("温度曲线.png");
    dialog.FileNames.clear();
    if (!dialog.ShowSave() || dialog.FileName.isEmpty())
        return {};
    QString path = dialog.FileName;
    // Case is ignored, so "a.PNG" stays as it is while "a" becomes "a.png".
    if (!path.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive))
        path += QStringLiteral(".png");
    return path;
}

} // namespace app
