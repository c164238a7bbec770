// SPDX-License-Identifier: GPL-3.0-or-later
#include "serials/serialwriting.h"

#include "kit/boxes.h"
#include "numbers/boxnumber.h"
#include "modbus/framecodec.h"
#include "serials/serialboxes.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <cmath>

namespace serials {

namespace {

// The operator's texts, translated in one context; the Chinese is the source text.
struct Text {
    Q_DECLARE_TR_FUNCTIONS(SerialWriting)
};

constexpr qint16 KindWrite = 6;

QString IntervalRefusal()
{
    return Text::tr("定时时长必须是0到65535之间的数字，请检查后再操作");
}

QString ImportFirst()
{
    return Text::tr("请按正确的格式，先导入正确的传感器序列号");
}

QString LastOne()
{
    return Text::tr("已是最后一个了");
}

QString WalkEnded()
{
    return Text::tr("操作结束");
}
const QString PositionBox = QStringLiteral("txtObjSensorid");

QString hexBoxRefusal(int box)
{
    return Text::tr("序列号第%1个字节必须是00到FF之间的十六进制数，请检查后再操作").arg(box + 1);
}

QString entryRefusal(int entry)
{
    return Text::tr("导入的第%1个序列号格式有误，应为8个以空格分隔的十六进制字节，请检查后再操作")
        .arg(entry);
}

} // namespace

SerialWriting::SerialWriting(const kit::FormContext &ctx, const SerialTables &tables, QObject *parent)
    : QObject(parent), ctx_(ctx), tables_(tables)
{
    const auto onClick = [this](const char *name, void (SerialWriting::*slot)()) {
        connect(kit::control<QAbstractButton>(ctx_.form, QString::fromLatin1(name)),
                &QAbstractButton::clicked, this, slot);
    };
    onClick("cmdFirst", &SerialWriting::firstClicked);
    onClick("cmdWriteNext", &SerialWriting::writeNextClicked);
    onClick("cmdWriteAllSn", &SerialWriting::writeAllClicked);
    onClick("cmdStopWrite", &SerialWriting::stopWriteClicked);
    connect(kit::control<rtu::FormTimer>(ctx_.form, QStringLiteral("Timer5")),
            &rtu::FormTimer::Timer, this, &SerialWriting::walkTick);
    ctx_.dispatcher->registerHandler(KindWrite, [this](const QByteArray &r) { return onWriteReply(r); });
}

std::optional<SerialWriting::WriteInput> SerialWriting::writeInput(QString &error) const
{
    WriteInput input;
    const auto address = rtu::floorByte(kit::boxText(ctx_.form, QStringLiteral("txtObjStationID")));
    const auto channel = rtu::floorByte(kit::boxText(ctx_.form, QStringLiteral("txtObjChannelID")));
    const auto position = rtu::floorByte(kit::boxText(ctx_.form, PositionBox));
    if (!address)
        error = AddressRefusal();
    else if (!channel)
        error = ChannelRefusal();
    else if (!position)
        error = WritePositionRefusal();
    if (!error.isEmpty())
        return std::nullopt;
    input.address = *address;
    input.channel = *channel;
    input.position = *position;
    // The eighth box is checked too, although its byte never reaches the line.
    for (int i = 0; i < 8; ++i) {
        const auto b = rtu::hexByte(kit::boxText(ctx_.form, senseBox(i)));
        if (!b) {
            error = hexBoxRefusal(i);
            return std::nullopt;
        }
        input.serial[i] = *b;
    }
    return input;
}

bool SerialWriting::WriteSensorSerial()
{
    QString error;
    const auto input = writeInput(error);
    if (!input) {
        refuse(ctx_, error);
        return false;
    }
    sendWrite(*input);
    return true;
}

void SerialWriting::sendWrite(const WriteInput &input)
{
    kit::setBoxText(ctx_.form, QStringLiteral("txtState"), QString());
    kit::setBoxText(ctx_.form, QStringLiteral("txtCommand"), QString());
    kit::bringToFront(ctx_.form, QStringLiteral("ImgYellow"));
    ctx_.state->CommandKind = KindWrite;
    ctx_.road->send(writeSerial(input.address, input.channel, input.position, input.serial));
}

bool SerialWriting::onWriteReply(const QByteArray &reply)
{
    // Judged on the state text the dispatcher has just put into txtState.
    const QString result = writeResultText(kit::boxText(ctx_.form, PositionBox), rtu::stateText(reply));
    kit::setBoxText(ctx_.form, QStringLiteral("txtInSN"), result);
    return true;
}

QString SerialWriting::fillBoxesFrom(int entry)
{
    const QString serial = tables_.importedSerial(entry);
    const auto fields = splitSerial(serial);
    // Checked whole before any box changes: a request never mixes bytes of two entries.
    if (!fields || !serialBytes(serial))
        return entryRefusal(entry);
    for (int i = 0; i < 8; ++i)
        kit::setBoxText(ctx_.form, senseBox(i), (*fields)[i]);
    return QString();
}

void SerialWriting::firstClicked()
{
    if (!ctx_.road->awaitLine())
        return;
    kit::setBoxText(ctx_.form, PositionBox, QStringLiteral("1"));
    kit::stopLoops(ctx_.form);
    kit::setBoxText(ctx_.form, QStringLiteral("txtCommand"), QString());
    if (tables_.importedSerial(1).isEmpty())
        return;
    const QString refusal = fillBoxesFrom(1);
    if (!refusal.isEmpty()) {
        refuse(ctx_, refusal);
        return;
    }
    WriteSensorSerial();
}

void SerialWriting::writeNextClicked()
{
    if (!ctx_.road->awaitLine())
        return;
    kit::stopLoops(ctx_.form);
    const auto number = rtu::boxNumber(kit::boxText(ctx_.form, PositionBox));
    if (!number || std::floor(*number) < 0) {
        refuse(ctx_, WritePositionRefusal());
        return;
    }
    if (std::floor(*number) > 100) {
        ctx_.prompt->show(QString(), LastOne(), kit::PromptIcon::None, kit::PromptButtons::OkCancel);
        return;
    }
    const double next = *number + 1;
    kit::setBoxText(ctx_.form, PositionBox, numberText(next));
    if (next > ctx_.module->MaxSensors) {
        kit::setBoxText(ctx_.form, PositionBox, QStringLiteral("1"));
        return;
    }
    if (tables_.ImportedCount <= 0) {
        ctx_.prompt->show(QString(), ImportFirst());
        return;
    }
    int entry = int(std::floor(next));
    if (entry > tables_.ImportedCount) {
        // Past the last imported serial number: entry 1, whole, at position 1.
        kit::setBoxText(ctx_.form, PositionBox, QStringLiteral("1"));
        entry = 1;
    }
    const QString refusal = fillBoxesFrom(entry);
    if (!refusal.isEmpty()) {
        refuse(ctx_, refusal);
        return;
    }
    WriteSensorSerial();
}

void SerialWriting::writeAllClicked()
{
    kit::stopLoops(ctx_.form);
    kit::setBoxText(ctx_.form, PositionBox, QStringLiteral("1"));
    if (tables_.ImportedCount == 0) {
        ctx_.prompt->show(QString(), ImportFirst());
        return;
    }
    // Only a walk that can start reads its interval.
    const auto interval = rtu::roundHalfEven(kit::boxText(ctx_.form, QStringLiteral("txtTimer5")));
    if (!interval || *interval < 0 || *interval > 65535) {
        refuse(ctx_, IntervalRefusal());
        return;
    }
    kit::control<rtu::FormTimer>(ctx_.form, QStringLiteral("Timer5"))->setInterval(int(*interval));
}

void SerialWriting::stopWriteClicked()
{
    endWalk();
}

void SerialWriting::endWalk()
{
    kit::control<rtu::FormTimer>(ctx_.form, QStringLiteral("Timer5"))->setInterval(0);
}

void SerialWriting::walkTick()
{
    if (!ctx_.road->awaitLine())
        return;
    // Every message of a tick comes after the walk has stopped, so no tick runs under it.
    const int beyond = ctx_.module->MaxSensors + 1;
    const auto number = rtu::boxNumber(kit::boxText(ctx_.form, PositionBox));
    if (!number || std::floor(*number) < 0) {
        endWalk();
        refuse(ctx_, WritePositionRefusal());
        return;
    }
    if (std::floor(*number) >= beyond) {
        endWalk();
        ctx_.prompt->show(QString(), WalkEnded(), kit::PromptIcon::None, kit::PromptButtons::OkCancel);
        return;
    }
    const double next = *number + 1;
    kit::setBoxText(ctx_.form, PositionBox, numberText(next));
    if (next >= beyond)
        return;
    const int entry = int(std::floor(next));
    if (entry > tables_.ImportedCount) {
        endWalk();
        ctx_.prompt->show(QString(), WalkEnded(), kit::PromptIcon::None, kit::PromptButtons::OkCancel);
        return;
    }
    QString refusal = fillBoxesFrom(entry);
    std::optional<WriteInput> input;
    if (refusal.isEmpty())
        input = writeInput(refusal);
    if (!input) {
        endWalk();
        refuse(ctx_, refusal);
        return;
    }
    sendWrite(*input);
}

} // namespace serials
