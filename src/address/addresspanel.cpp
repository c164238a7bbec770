// SPDX-License-Identifier: GPL-3.0-or-later
#include "address/addresspanel.h"

#include "address/addressframes.h"
#include "kit/boxes.h"
#include "numbers/boxnumber.h"
#include "modbus/framecodec.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace address {

namespace {

// The operator's texts, translated in one context; the Chinese is the source text.
struct Text {
    Q_DECLARE_TR_FUNCTIONS(AddressPanel)
};

QString ChannelMessage()
{
    return Text::tr("请指定正确的模块及通道编号");
}

QString AddressMessage()
{
    return Text::tr("设备地址必须是0到255之间的数字，请检查后再操作");
}

QString AddressTitle()
{
    return Text::tr("系统提示");
}

} // namespace

AddressPanel::AddressPanel(const kit::FormContext &ctx, QObject *parent)
    : QObject(parent), ctx_(ctx)
{
    ctx_.dispatcher->registerHandler(ReadAddressKind, [this](const QByteArray &reply) {
        return onReadAddressReply(reply);
    });
    connect(kit::control<QAbstractButton>(ctx_.form, QStringLiteral("cmdReadAdd")),
            &QAbstractButton::clicked, this, &AddressPanel::readAddress);
    connect(kit::control<QAbstractButton>(ctx_.form, QStringLiteral("cmdChangeID")),
            &QAbstractButton::clicked, this, &AddressPanel::changeAddress);
}

void AddressPanel::readAddress()
{
    if (!ctx_.road->awaitLine() || !prepare(ReadAddressKind))
        return;
    ctx_.road->send(address::readAddress());
}

void AddressPanel::changeAddress()
{
    if (!ctx_.road->awaitLine() || !prepare(ChangeAddressKind))
        return;
    if (const auto request = changeRequestFromBoxes())
        ctx_.road->send(*request);
}

// The steps both buttons take before their frame is built. They take effect even when the
// channel box then refuses the operation: the loops stay stopped and group 1 stays red.
bool AddressPanel::prepare(qint16 kind)
{
    ctx_.state->CommandKind = kind;
    kit::stopLoops(ctx_.form);
    kit::control<QPlainTextEdit>(ctx_.form, QStringLiteral("txtState"))->clear();
    kit::paintGroupRed(ctx_.form, 1);
    ctx_.state->CommandText.clear();

    // The channel box belongs to the serial-number write frame; the module is not asked while
    // it names channel 0. Negative channels pass, as they always have.
    const QString channel = kit::control<QLineEdit>(ctx_.form, QStringLiteral("txtObjChnid"))->text();
    const auto number = rtu::floorNumber(channel);
    if (!number || *number == 0) {
        ctx_.prompt->show(QString(), ChannelMessage(), kit::PromptIcon::None);
        return false;
    }
    ctx_.port->setInputMode(1);
    return true;
}

// The present address is read before the new one. Both go on the line as one byte each, so a
// box that holds no number from 0 to 255 is refused instead of being cut to a byte.
std::optional<rtu::Request> AddressPanel::changeRequestFromBoxes()
{
    const auto present = rtu::floorByte(
        kit::control<QLineEdit>(ctx_.form, kit::indexedName(QStringLiteral("txtSetID"), 0))->text());
    const auto next = rtu::floorByte(
        kit::control<QLineEdit>(ctx_.form, kit::indexedName(QStringLiteral("txtSetID"), 1))->text());
    if (!present || !next) {
        ctx_.prompt->show(AddressTitle(), AddressMessage(), kit::PromptIcon::Warning);
        return std::nullopt;
    }
    return address::changeAddress(*present, *next);
}

// A short reply (a split one reaches here empty) leaves every box as it was; txtState already
// shows what came, and the dispatcher still brings imgConnected to the front.
bool AddressPanel::onReadAddressReply(const QByteArray &reply)
{
    const auto found = addressFromReply(reply);
    if (!found)
        return true;
    kit::showModuleAddress(ctx_.form, *found);
    return true;
}

} // namespace address
