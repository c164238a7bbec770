// SPDX-License-Identifier: GPL-3.0-or-later
#include "serials/serialboxes.h"

#include "kit/boxes.h"
#include "numbers/boxnumber.h"

#include <QCoreApplication>

namespace serials {

namespace {

// The operator's texts, translated in one context; the Chinese is the source text.
struct Text {
    Q_DECLARE_TR_FUNCTIONS(SerialBoxes)
};

} // namespace

QString AddressRefusal()
{
    return Text::tr("设备地址必须是0到255之间的数字，请检查后再操作");
}

QString ChannelRefusal()
{
    return Text::tr("通道号必须是0到255之间的数字，请检查后再操作");
}

QString WritePositionRefusal()
{
    return Text::tr("传感器序号必须是0到255之间的数字，请检查后再操作");
}

std::optional<quint8> floorBox(const kit::FormContext &ctx, const QString &name, const QString &refusal)
{
    // The refusal is shown here, so a caller that gets nullopt just stops. A box with 12.7 gives
    // 12.
    const auto value = rtu::floorByte(kit::boxText(ctx.form, name));
    if (!value)
        refuse(ctx, refusal);
    return value;
}

std::optional<quint8> roundBox(const kit::FormContext &ctx, const QString &name, const QString &refusal)
{
    // Differs from floorBox() in the fraction alone: 12.7 gives 13, while the halves 12.5 and 13.5
    // go to the even neighbours 12 and 14.
    const auto value = rtu::roundByte(kit::boxText(ctx.form, name));
    if (!value)
        refuse(ctx, refusal);
    return value;
}

void refuse(const kit::FormContext &ctx, const QString &text)
{
    ctx.prompt->show(Text::tr("系统提示"), text, kit::PromptIcon::Warning);
}

QString senseBox(int i)
{
    return kit::indexedName(QStringLiteral("txtSenseSn"), i);
}

QString numberText(double value)
{
    // Fifteen significant digits hide the binary tail of a double: 0.1 stays "0.1" and 12.0
    // becomes "12". From 1e15 upwards the 'g' format switches to an exponent.
    return QString::number(value, 'g', 15);
}

} // namespace serials
