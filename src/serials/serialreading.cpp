// SPDX-License-Identifier: GPL-3.0-or-later
#include "serials/serialreading.h"

#include "kit/boxes.h"
#include "serials/serialboxes.h"
#include "serials/serialfile.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace serials {

namespace {

// The operator's texts, translated in one context; the Chinese is the source text.
struct Text {
    Q_DECLARE_TR_FUNCTIONS(SerialReading)
};

constexpr qint16 KindRead = 3;

QString CountRefusal()
{
    return Text::tr("读取序列号总数必须是0到255之间的数字，请检查后再操作");
}

} // namespace

SerialReading::SerialReading(const kit::FormContext &ctx, SerialTables &tables, QObject *parent)
    : QObject(parent), ctx_(ctx), tables_(tables)
{
    const auto onClick = [this](const char *name, void (SerialReading::*slot)()) {
        connect(kit::control<QAbstractButton>(ctx_.form, QString::fromLatin1(name)),
                &QAbstractButton::clicked, this, slot);
    };
    onClick("cmdReadSensorID", &SerialReading::readClicked);
    onClick("cmdSaveSn", &SerialReading::saveClicked);
    onClick("cmdClearSn", &SerialReading::clearClicked);
    ctx_.dispatcher->registerHandler(KindRead, [this](const QByteArray &r) { return onReadReply(r); });
}

void SerialReading::readClicked()
{
    if (!ctx_.road->awaitLine())
        return;
    kit::stopLoops(ctx_.form);
    // Checked before anything changes, so a refused click leaves the pending request alone.
    if (!floorBox(ctx_, QStringLiteral("txtSta"), AddressRefusal())
        || !floorBox(ctx_, QStringLiteral("txtChnId"), ChannelRefusal())
        || !floorBox(ctx_, QStringLiteral("TXTsensorID"), CountRefusal()))
        return;
    ctx_.state->CommandKind = KindRead;
    kit::setBoxText(ctx_.form, QStringLiteral("txtState"), QString());
    kit::paintGroupRed(ctx_.form, 1);
    ReadSensorID();
}

bool SerialReading::ReadSensorID()
{
    ctx_.state->CommandText.clear();
    const auto address = floorBox(ctx_, QStringLiteral("txtSta"), AddressRefusal());
    const auto channel = address ? floorBox(ctx_, QStringLiteral("txtChnId"), ChannelRefusal()) : std::nullopt;
    const auto count = channel ? floorBox(ctx_, QStringLiteral("TXTsensorID"), CountRefusal()) : std::nullopt;
    if (!count)
        return false;
    ctx_.port->setInputLen(0);
    ctx_.road->send(readSerials(*address, *channel, *count));
    return true;
}

bool SerialReading::onReadReply(const QByteArray &reply)
{
    const ReadListing read = decodeReadReply(reply);
    kit::setBoxText(ctx_.form, QStringLiteral("txtSn"), read.listing);
    for (int k = 0; k < read.lines.size(); ++k)
        tables_.SensorLines[k + 1] = read.lines[k];
    // A reply that runs out before position 16 ends the event here.
    return read.complete;
}

void SerialReading::saveClicked()
{
    kit::stopLoops(ctx_.form);
    kit::CommonDialog &dialog = *ctx_.dialog;
    dialog.InitDir = ctx_.files.serialsFolder() + QLatin1Char('/');
    dialog.Flags = kit::CommonDialog::OverwritePrompt;
    dialog.Filter = QStringLiteral("txt|*.txt");
    // The dialog is shared with the import, whose "打开文件" would be the wrong title here.
    dialog.DialogTitle.clear();
    if (!dialog.ShowSave())
        return;
    const QString chosen = QDir(dialog.InitDir).absoluteFilePath(dialog.FileName);
    const QString path = withTxtSuffix(chosen);
    // The dialog asked about the name it returned; the appended ".txt" can name another file.
    if (path != chosen && QFileInfo::exists(path)
        && ctx_.prompt->show(Text::tr("系统提示"),
                             Text::tr("文件%1已存在，要替换它吗？").arg(QDir::toNativeSeparators(path)),
                             kit::PromptIcon::Exclamation, kit::PromptButtons::OkCancel)
            != kit::PromptAnswer::Ok)
        return;
    QString error;
    if (!writeSavedFile(path, savedFileContent(tables_, ctx_.module->MaxSensors), &error))
        refuse(ctx_, Text::tr("序列号文件%1保存失败（%2），请检查文件是否只读或磁盘是否已满")
                         .arg(QDir::toNativeSeparators(path), error));
}

void SerialReading::clearClicked()
{
    kit::setBoxText(ctx_.form, QStringLiteral("txtSn"), QString());
}

} // namespace serials
