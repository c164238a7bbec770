// SPDX-License-Identifier: GPL-3.0-or-later
#include "serials/serialimport.h"

#include "kit/boxes.h"
#include "serials/serialboxes.h"
#include "serials/serialfile.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>

namespace serials {

namespace {

// The operator's texts, translated in one context; the Chinese is the source text.
struct Text {
    Q_DECLARE_TR_FUNCTIONS(SerialImport)
};

QString ImportFailure()
{
    return Text::tr("输入的文件数据格式有误！请检查");
}

QString OpenFilter()
{
    return Text::tr("序列号文件 (*.txt)|*.txt|所有文件（*）|*.*");
}
constexpr int OpenFlags = 6156; // file and folder must exist, no folder change, no read-only box

} // namespace

SerialImport::SerialImport(const kit::FormContext &ctx, SerialTables &tables, QObject *parent)
    : QObject(parent), ctx_(ctx), tables_(tables)
{
    connect(kit::control<QAbstractButton>(ctx_.form, QStringLiteral("cmdOpenFile")),
            &QAbstractButton::clicked, this, &SerialImport::openFileClicked);
}

void SerialImport::failImport()
{
    ctx_.prompt->show(QString(), ImportFailure());
}

void SerialImport::openFileClicked()
{
    kit::stopLoops(ctx_.form);
    kit::CommonDialog &dialog = *ctx_.dialog;
    dialog.Flags = OpenFlags;
    dialog.InitDir = ctx_.files.serialsFolder() + QLatin1Char('/');
    dialog.Filter = OpenFilter();
    dialog.CancelError = true;
    dialog.DialogTitle = Text::tr("打开文件");
    if (!dialog.ShowOpen()) {
        failImport();
        return;
    }
    // Read whole and closed at once: no file stays open after an import, failed or not.
    const auto content = readImportFile(QDir(dialog.InitDir).absoluteFilePath(dialog.FileName));
    if (!content) {
        failImport();
        return;
    }
    const ImportOutcome outcome = importSerials(*content, tables_);
    if (outcome.result == ImportOutcome::Result::Refused) {
        failImport();
        return;
    }
    kit::setBoxText(ctx_.form, QStringLiteral("txtSn"), outcome.listing);
    for (int i = 0; i < outcome.boxes.size(); ++i)
        kit::setBoxText(ctx_.form, senseBox(i), outcome.boxes[i]);
    if (outcome.result == ImportOutcome::Result::Failed)
        failImport();
}

} // namespace serials
