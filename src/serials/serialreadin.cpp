// SPDX-License-Identifier: GPL-3.0-or-later
#include "serials/serialreadin.h"

#include "kit/boxes.h"
#include "numbers/boxnumber.h"
#include "serials/serialboxes.h"
#include "serials/serialframes.h"

#include <QAbstractButton>
#include <QCoreApplication>

namespace serials {

namespace {

// The operator's texts, translated in one context; the Chinese is the source text.
struct Text {
    Q_DECLARE_TR_FUNCTIONS(SerialReadIn)
};

constexpr qint16 KindReadIn = 2;
constexpr qint16 KindSearch = 10;

QString ReadInPositionRefusal()
{
    return Text::tr("位置编号必须是0到255之间的数字，请检查后再操作");
}

QString SearchCountRefusal()
{
    return Text::tr("通道数必须是0到255之间的数字，请检查后再操作");
}

QString WrongChannel()
{
    return Text::tr("请指定正确的模块及通道编号");
}

} // namespace

SerialReadIn::SerialReadIn(const kit::FormContext &ctx, QObject *parent) : QObject(parent), ctx_(ctx)
{
    connect(kit::control<QAbstractButton>(ctx_.form, QStringLiteral("cmdAutoInput")),
            &QAbstractButton::clicked, this, &SerialReadIn::readInClicked);
    connect(kit::control<QAbstractButton>(ctx_.form, QStringLiteral("cmdAutoSearch")),
            &QAbstractButton::clicked, this, &SerialReadIn::searchClicked);
    ctx_.dispatcher->registerHandler(KindReadIn, [this](const QByteArray &r) { return onReadInReply(r); });
}

bool SerialReadIn::channelBoxSet() const
{
    const auto channel = rtu::floorNumber(kit::boxText(ctx_.form, QStringLiteral("txtObjChnid")));
    return channel && *channel != 0;
}

bool SerialReadIn::beginReadInOrSearch(qint16 kind, bool channelSet)
{
    kit::setBoxText(ctx_.form, QStringLiteral("txtState"), QString());
    kit::paintGroupRed(ctx_.form, 1);
    ctx_.state->CommandKind = kind;
    ctx_.state->CommandText.clear();
    if (channelSet)
        return true;
    ctx_.prompt->show(QString(), WrongChannel());
    return false;
}

void SerialReadIn::readInClicked()
{
    if (!ctx_.road->awaitLine())
        return;
    kit::stopLoops(ctx_.form);
    // The request's boxes are converted only past the channel-box test: a channel box at 0 is
    // met with its own message whatever they hold, and a refused box leaves the pending
    // request alone.
    const QString positionBox = QStringLiteral("txtSensorReadID");
    const bool channelSet = channelBoxSet();
    std::optional<quint8> address, channel, position;
    if (channelSet) {
        address = floorBox(ctx_, QStringLiteral("txtObjStationID"), AddressRefusal());
        channel = address ? floorBox(ctx_, QStringLiteral("txtObjChnid"), ChannelRefusal()) : std::nullopt;
        position = channel ? floorBox(ctx_, positionBox, ReadInPositionRefusal()) : std::nullopt;
        if (!position)
            return;
    }
    if (!beginReadInOrSearch(KindReadIn, channelSet))
        return;
    ctx_.road->send(readIn(*address, *channel, *position));

    const double number = *rtu::boxNumber(kit::boxText(ctx_.form, positionBox));
    kit::setBoxText(ctx_.form, positionBox,
                    number < ctx_.module->MaxSensors ? numberText(number + 1) : QStringLiteral("1"));
}

bool SerialReadIn::onReadInReply(const QByteArray &reply)
{
    // A reply taken short (or empty, when it came in pieces) shows nothing.
    if (const auto shown = readInText(reply))
        kit::setBoxText(ctx_.form, QStringLiteral("txtSn"), *shown);
    return true;
}

void SerialReadIn::searchClicked()
{
    if (!ctx_.road->awaitLine())
        return;
    kit::stopLoops(ctx_.form);
    // The search tests the read-in frame's channel box, not its own, and before its own boxes
    // are converted.
    const bool channelSet = channelBoxSet();
    std::optional<quint8> address, channel, count;
    if (channelSet) {
        address = roundBox(ctx_, QStringLiteral("txtSearchAdd"), AddressRefusal());
        channel = address ? roundBox(ctx_, QStringLiteral("txtSearchChannel"), ChannelRefusal()) : std::nullopt;
        count = channel ? roundBox(ctx_, QStringLiteral("txtSearchNum"), SearchCountRefusal()) : std::nullopt;
        if (!count)
            return;
    }
    if (!beginReadInOrSearch(KindSearch, channelSet))
        return;
    ctx_.road->send(search(*address, *channel, *count));
}

} // namespace serials
