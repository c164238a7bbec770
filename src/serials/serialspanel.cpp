#include "serials/serialspanel.h"

#include "link/boxnumber.h"
#include "link/framecodec.h"
#include "serials/serialfile.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <cmath>

namespace serials {

namespace {

constexpr qint16 KindReadIn = 2;
constexpr qint16 KindRead = 3;
constexpr qint16 KindWrite = 6;
constexpr qint16 KindSearch = 10;

const QString InfoTitle = QStringLiteral("系统提示");

const QString AddressRefusal = QStringLiteral("设备地址必须是0到255之间的数字，请检查后再操作");
const QString ChannelRefusal = QStringLiteral("通道号必须是0到255之间的数字，请检查后再操作");
const QString CountRefusal = QStringLiteral("读取序列号总数必须是0到255之间的数字，请检查后再操作");
const QString ReadInPositionRefusal = QStringLiteral("位置编号必须是0到255之间的数字，请检查后再操作");
const QString WritePositionRefusal = QStringLiteral("传感器序号必须是0到255之间的数字，请检查后再操作");
const QString SearchCountRefusal = QStringLiteral("通道数必须是0到255之间的数字，请检查后再操作");
const QString IntervalRefusal = QStringLiteral("定时时长必须是0到65535之间的数字，请检查后再操作");

QString hexBoxRefusal(int box)
{
    return QStringLiteral("序列号第%1个字节必须是00到FF之间的十六进制数，请检查后再操作").arg(box + 1);
}

QString entryRefusal(int entry)
{
    return QStringLiteral("导入的第%1个序列号格式有误，应为8个以空格分隔的十六进制字节，请检查后再操作")
        .arg(entry);
}

const QString ImportFailure = QStringLiteral("输入的文件数据格式有误！请检查");
const QString ImportFirst = QStringLiteral("请按正确的格式，先导入正确的传感器序列号");
const QString LastOne = QStringLiteral("已是最后一个了");
const QString WalkEnded = QStringLiteral("操作结束");
const QString WrongChannel = QStringLiteral("请指定正确的模块及通道编号");

const QString OpenFilter = QStringLiteral("序列号文件 (*.txt)|*.txt|所有文件（*）|*.*");
constexpr int OpenFlags = 6156; // file and folder must exist, no folder change, no read-only box

QString senseBox(int i)
{
    return kit::indexedName(QStringLiteral("txtSenseSn"), i);
}

// A box's number as its text shows it again: whole numbers without a fraction.
QString numberText(double value)
{
    return QString::number(value, 'g', 15);
}

} // namespace

SerialsPanel::SerialsPanel(const kit::FormContext &ctx, QObject *parent)
    : QObject(parent), ctx_(ctx)
{
    const auto onClick = [this](const char *name, void (SerialsPanel::*slot)()) {
        connect(kit::control<QAbstractButton>(ctx_.form, QString::fromLatin1(name)),
                &QAbstractButton::clicked, this, slot);
    };
    onClick("cmdReadSensorID", &SerialsPanel::readClicked);
    onClick("cmdSaveSn", &SerialsPanel::saveClicked);
    onClick("cmdClearSn", &SerialsPanel::clearClicked);
    onClick("cmdOpenFile", &SerialsPanel::openFileClicked);
    onClick("cmdFirst", &SerialsPanel::firstClicked);
    onClick("cmdWriteNext", &SerialsPanel::writeNextClicked);
    onClick("cmdWriteAllSn", &SerialsPanel::writeAllClicked);
    onClick("cmdStopWrite", &SerialsPanel::stopWriteClicked);
    onClick("cmdAutoInput", &SerialsPanel::readInClicked);
    onClick("cmdAutoSearch", &SerialsPanel::searchClicked);
    connect(kit::control<rtu::FormTimer>(ctx_.form, QStringLiteral("Timer5")),
            &rtu::FormTimer::Timer, this, &SerialsPanel::walkTick);

    ctx_.dispatcher->registerHandler(KindReadIn, [this](const QByteArray &r) { return onReadInReply(r); });
    ctx_.dispatcher->registerHandler(KindRead, [this](const QByteArray &r) { return onReadReply(r); });
    ctx_.dispatcher->registerHandler(KindWrite, [this](const QByteArray &r) { return onWriteReply(r); });
}

// --- reading and saving -----------------------------------------------------------------

void SerialsPanel::readClicked()
{
    if (!ctx_.road->awaitLine())
        return;
    kit::stopLoops(ctx_.form);
    // Checked before anything changes, so a refused click leaves the pending request alone.
    if (!floorBox(QStringLiteral("txtSta"), AddressRefusal)
        || !floorBox(QStringLiteral("txtChnId"), ChannelRefusal)
        || !floorBox(QStringLiteral("TXTsensorID"), CountRefusal))
        return;
    ctx_.state->CommandKind = KindRead;
    setText(QStringLiteral("txtState"), QString());
    kit::paintGroupRed(ctx_.form, 1);
    ReadSensorID();
}

bool SerialsPanel::ReadSensorID()
{
    ctx_.state->CommandText.clear();
    const auto address = floorBox(QStringLiteral("txtSta"), AddressRefusal);
    const auto channel = address ? floorBox(QStringLiteral("txtChnId"), ChannelRefusal) : std::nullopt;
    const auto count = channel ? floorBox(QStringLiteral("TXTsensorID"), CountRefusal) : std::nullopt;
    if (!count)
        return false;
    ctx_.port->setInputLen(0);
    ctx_.road->send(readSerials(*address, *channel, *count));
    return true;
}

bool SerialsPanel::onReadReply(const QByteArray &reply)
{
    const ReadListing read = decodeReadReply(reply);
    setText(QStringLiteral("txtSn"), read.listing);
    for (int k = 0; k < read.lines.size(); ++k)
        tables_.SensorLines[k + 1] = read.lines[k];
    // A reply that runs out before position 16 ends the event here.
    return read.complete;
}

void SerialsPanel::saveClicked()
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
        && ctx_.prompt->show(InfoTitle,
                             QStringLiteral("文件%1已存在，要替换它吗？").arg(QDir::toNativeSeparators(path)),
                             kit::PromptIcon::Exclamation, kit::PromptButtons::OkCancel)
            != kit::PromptAnswer::Ok)
        return;
    QString error;
    if (!writeSavedFile(path, savedFileContent(tables_, ctx_.module->MaxSensors), &error))
        refuse(QStringLiteral("序列号文件%1保存失败（%2），请检查文件是否只读或磁盘是否已满")
                   .arg(QDir::toNativeSeparators(path), error));
}

void SerialsPanel::clearClicked()
{
    setText(QStringLiteral("txtSn"), QString());
}

// --- import -------------------------------------------------------------------------------

void SerialsPanel::failImport()
{
    ctx_.prompt->show(QString(), ImportFailure);
}

void SerialsPanel::openFileClicked()
{
    kit::stopLoops(ctx_.form);
    kit::CommonDialog &dialog = *ctx_.dialog;
    dialog.Flags = OpenFlags;
    dialog.InitDir = ctx_.files.serialsFolder() + QLatin1Char('/');
    dialog.Filter = OpenFilter;
    dialog.CancelError = true;
    dialog.DialogTitle = QStringLiteral("打开文件");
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
    setText(QStringLiteral("txtSn"), outcome.listing);
    for (int i = 0; i < outcome.boxes.size(); ++i)
        setText(senseBox(i), outcome.boxes[i]);
    if (outcome.result == ImportOutcome::Result::Failed)
        failImport();
}

// --- writing ------------------------------------------------------------------------------

std::optional<SerialsPanel::WriteInput> SerialsPanel::writeInput(QString &error) const
{
    WriteInput input;
    const auto address = rtu::floorByte(text(QStringLiteral("txtObjStationID")));
    const auto channel = rtu::floorByte(text(QStringLiteral("txtObjChannelID")));
    const auto position = rtu::floorByte(text(QStringLiteral("txtObjSensorid")));
    if (!address)
        error = AddressRefusal;
    else if (!channel)
        error = ChannelRefusal;
    else if (!position)
        error = WritePositionRefusal;
    if (!error.isEmpty())
        return std::nullopt;
    input.address = *address;
    input.channel = *channel;
    input.position = *position;
    // The eighth box is checked too, although its byte never reaches the line.
    for (int i = 0; i < 8; ++i) {
        const auto b = rtu::hexByte(text(senseBox(i)));
        if (!b) {
            error = hexBoxRefusal(i);
            return std::nullopt;
        }
        input.serial[i] = *b;
    }
    return input;
}

bool SerialsPanel::WriteSensorSerial()
{
    QString error;
    const auto input = writeInput(error);
    if (!input) {
        refuse(error);
        return false;
    }
    sendWrite(*input);
    return true;
}

void SerialsPanel::sendWrite(const WriteInput &input)
{
    setText(QStringLiteral("txtState"), QString());
    setText(QStringLiteral("txtCommand"), QString());
    kit::bringToFront(ctx_.form, QStringLiteral("ImgYellow"));
    ctx_.state->CommandKind = KindWrite;
    ctx_.road->send(writeSerial(input.address, input.channel, input.position, input.serial));
}

bool SerialsPanel::onWriteReply(const QByteArray &reply)
{
    // Judged on the state text the dispatcher has just put into txtState.
    setText(QStringLiteral("txtInSN"),
            writeResultText(text(QStringLiteral("txtObjSensorid")), rtu::stateText(reply)));
    return true;
}

QString SerialsPanel::fillBoxesFrom(int entry)
{
    const QString serial = tables_.importedSerial(entry);
    const auto fields = splitSerial(serial);
    // Checked whole before any box changes: a request never mixes bytes of two entries.
    if (!fields || !serialBytes(serial))
        return entryRefusal(entry);
    for (int i = 0; i < 8; ++i)
        setText(senseBox(i), (*fields)[i]);
    return QString();
}

void SerialsPanel::firstClicked()
{
    if (!ctx_.road->awaitLine())
        return;
    setText(QStringLiteral("txtObjSensorid"), QStringLiteral("1"));
    kit::stopLoops(ctx_.form);
    setText(QStringLiteral("txtCommand"), QString());
    if (tables_.importedSerial(1).isEmpty())
        return;
    const QString refusal = fillBoxesFrom(1);
    if (!refusal.isEmpty()) {
        refuse(refusal);
        return;
    }
    WriteSensorSerial();
}

void SerialsPanel::writeNextClicked()
{
    if (!ctx_.road->awaitLine())
        return;
    kit::stopLoops(ctx_.form);
    const QString positionBox = QStringLiteral("txtObjSensorid");
    const auto number = rtu::boxNumber(text(positionBox));
    if (!number || std::floor(*number) < 0) {
        refuse(WritePositionRefusal);
        return;
    }
    if (std::floor(*number) > 100) {
        ctx_.prompt->show(QString(), LastOne, kit::PromptIcon::None, kit::PromptButtons::OkCancel);
        return;
    }
    const double next = *number + 1;
    setText(positionBox, numberText(next));
    if (next > ctx_.module->MaxSensors) {
        setText(positionBox, QStringLiteral("1"));
        return;
    }
    if (tables_.ImportedCount <= 0) {
        ctx_.prompt->show(QString(), ImportFirst);
        return;
    }
    int entry = int(std::floor(next));
    if (entry > tables_.ImportedCount) {
        // Past the last imported serial number: entry 1, whole, at position 1.
        setText(positionBox, QStringLiteral("1"));
        entry = 1;
    }
    const QString refusal = fillBoxesFrom(entry);
    if (!refusal.isEmpty()) {
        refuse(refusal);
        return;
    }
    WriteSensorSerial();
}

void SerialsPanel::writeAllClicked()
{
    kit::stopLoops(ctx_.form);
    setText(QStringLiteral("txtObjSensorid"), QStringLiteral("1"));
    if (tables_.ImportedCount == 0) {
        ctx_.prompt->show(QString(), ImportFirst);
        return;
    }
    // Only a walk that can start reads its interval.
    const auto interval = rtu::roundHalfEven(text(QStringLiteral("txtTimer5")));
    if (!interval || *interval < 0 || *interval > 65535) {
        refuse(IntervalRefusal);
        return;
    }
    kit::control<rtu::FormTimer>(ctx_.form, QStringLiteral("Timer5"))->setInterval(int(*interval));
}

void SerialsPanel::stopWriteClicked()
{
    kit::control<rtu::FormTimer>(ctx_.form, QStringLiteral("Timer5"))->setInterval(0);
}

void SerialsPanel::endWalk()
{
    kit::control<rtu::FormTimer>(ctx_.form, QStringLiteral("Timer5"))->setInterval(0);
}

void SerialsPanel::walkTick()
{
    if (!ctx_.road->awaitLine())
        return;
    // Every message of a tick comes after the walk has stopped, so no tick runs under it.
    const QString positionBox = QStringLiteral("txtObjSensorid");
    const int beyond = ctx_.module->MaxSensors + 1;
    const auto number = rtu::boxNumber(text(positionBox));
    if (!number || std::floor(*number) < 0) {
        endWalk();
        refuse(WritePositionRefusal);
        return;
    }
    if (std::floor(*number) >= beyond) {
        endWalk();
        ctx_.prompt->show(QString(), WalkEnded, kit::PromptIcon::None, kit::PromptButtons::OkCancel);
        return;
    }
    const double next = *number + 1;
    setText(positionBox, numberText(next));
    if (next >= beyond)
        return;
    const int entry = int(std::floor(next));
    if (entry > tables_.ImportedCount) {
        endWalk();
        ctx_.prompt->show(QString(), WalkEnded, kit::PromptIcon::None, kit::PromptButtons::OkCancel);
        return;
    }
    QString refusal = fillBoxesFrom(entry);
    std::optional<WriteInput> input;
    if (refusal.isEmpty())
        input = writeInput(refusal);
    if (!input) {
        endWalk();
        refuse(refusal);
        return;
    }
    sendWrite(*input);
}

// --- read-in and search -------------------------------------------------------------------

bool SerialsPanel::channelBoxSet() const
{
    const auto channel = rtu::floorNumber(text(QStringLiteral("txtObjChnid")));
    return channel && *channel != 0;
}

bool SerialsPanel::beginReadInOrSearch(qint16 kind, bool channelSet)
{
    setText(QStringLiteral("txtState"), QString());
    kit::paintGroupRed(ctx_.form, 1);
    ctx_.state->CommandKind = kind;
    ctx_.state->CommandText.clear();
    if (channelSet)
        return true;
    ctx_.prompt->show(QString(), WrongChannel);
    return false;
}

void SerialsPanel::readInClicked()
{
    if (!ctx_.road->awaitLine())
        return;
    kit::stopLoops(ctx_.form);
    // The request's boxes are converted only past the channel-box test: a channel box at 0 is
    // met with its own message whatever they hold, and a refused box leaves the pending
    // request alone.
    const bool channelSet = channelBoxSet();
    std::optional<quint8> address, channel, position;
    if (channelSet) {
        address = floorBox(QStringLiteral("txtObjStationID"), AddressRefusal);
        channel = address ? floorBox(QStringLiteral("txtObjChnid"), ChannelRefusal) : std::nullopt;
        position = channel ? floorBox(QStringLiteral("txtSensorReadID"), ReadInPositionRefusal)
                           : std::nullopt;
        if (!position)
            return;
    }
    if (!beginReadInOrSearch(KindReadIn, channelSet))
        return;
    ctx_.road->send(readIn(*address, *channel, *position));

    const QString positionBox = QStringLiteral("txtSensorReadID");
    const double number = *rtu::boxNumber(text(positionBox));
    setText(positionBox, number < ctx_.module->MaxSensors ? numberText(number + 1) : QStringLiteral("1"));
}

bool SerialsPanel::onReadInReply(const QByteArray &reply)
{
    // A reply taken short (or empty, when it came in pieces) shows nothing.
    if (const auto shown = readInText(reply))
        setText(QStringLiteral("txtSn"), *shown);
    return true;
}

void SerialsPanel::searchClicked()
{
    if (!ctx_.road->awaitLine())
        return;
    kit::stopLoops(ctx_.form);
    // The search tests the read-in frame's channel box, not its own, and before its own boxes
    // are converted.
    const bool channelSet = channelBoxSet();
    std::optional<quint8> address, channel, count;
    if (channelSet) {
        address = roundBox(QStringLiteral("txtSearchAdd"), AddressRefusal);
        channel = address ? roundBox(QStringLiteral("txtSearchChannel"), ChannelRefusal) : std::nullopt;
        count = channel ? roundBox(QStringLiteral("txtSearchNum"), SearchCountRefusal) : std::nullopt;
        if (!count)
            return;
    }
    if (!beginReadInOrSearch(KindSearch, channelSet))
        return;
    ctx_.road->send(search(*address, *channel, *count));
}

// --- boxes and messages -------------------------------------------------------------------

std::optional<quint8> SerialsPanel::floorBox(const QString &name, const QString &refusal)
{
    const auto value = rtu::floorByte(text(name));
    if (!value)
        this->refuse(refusal);
    return value;
}

std::optional<quint8> SerialsPanel::roundBox(const QString &name, const QString &refusal)
{
    const auto value = rtu::roundByte(text(name));
    if (!value)
        this->refuse(refusal);
    return value;
}

void SerialsPanel::refuse(const QString &text)
{
    ctx_.prompt->show(InfoTitle, text, kit::PromptIcon::Warning);
}

QWidget *SerialsPanel::widget(const QString &name) const
{
    return kit::control<QWidget>(ctx_.form, name);
}

QString SerialsPanel::text(const QString &name) const
{
    QWidget *box = widget(name);
    if (auto *line = qobject_cast<QLineEdit *>(box))
        return line->text();
    if (auto *plain = qobject_cast<QPlainTextEdit *>(box))
        return plain->toPlainText();
    if (auto *rich = qobject_cast<QTextEdit *>(box))
        return rich->toPlainText();
    qFatal("%s is not a text box", qPrintable(name));
}

void SerialsPanel::setText(const QString &name, const QString &text)
{
    QWidget *box = widget(name);
    if (auto *line = qobject_cast<QLineEdit *>(box))
        line->setText(text);
    else if (auto *plain = qobject_cast<QPlainTextEdit *>(box))
        plain->setPlainText(text);
    else if (auto *rich = qobject_cast<QTextEdit *>(box))
        rich->setPlainText(text);
    else
        qFatal("%s is not a text box", qPrintable(name));
}

} // namespace serials
