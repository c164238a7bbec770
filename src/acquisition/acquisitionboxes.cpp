// SPDX-License-Identifier: GPL-3.0-or-later
// The panel's boxes as the operator typed them, and its refusals of what cannot be sent.
#include "acquisition/acquisitionpanel.h"

#include "numbers/boxnumber.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <cmath>

namespace acquisition {

namespace {

// The operator's texts, translated in one context; the Chinese is the source text.
struct Text {
    Q_DECLARE_TR_FUNCTIONS(AcquisitionPanel)
};

constexpr int LongestPeriod = 65535;

QString RefusalTitle()
{
    return Text::tr("系统提示");
}

// A click is refused before it starts; a loop or a read under way is stopped, and says so.
QString byteRefusal(const QString &label, bool stopped)
{
    const QString text = stopped ? Text::tr("%1必须是0到255之间的数字，采集已停止，请检查后再操作")
                                 : Text::tr("%1必须是0到255之间的数字，请检查后再操作");
    return text.arg(label);
}

QString PeriodRefusal()
{
    return Text::tr("定时时长必须是0到65535之间的整数，请检查后再操作");
}

} // namespace

QString AcquisitionPanel::channelLabel()
{
    return Text::tr("通道号");
}

QString AcquisitionPanel::countLabel()
{
    return Text::tr("数据长度");
}


std::optional<AcquisitionPanel::Request> AcquisitionPanel::requestFromBoxes(Trigger trigger)
{
    const auto station = byteBox(QStringLiteral("txtStationID"), Text::tr("设备地址"), trigger);
    if (!station)
        return std::nullopt;
    const auto function = byteBox(QStringLiteral("txtFunID"), Text::tr("功能码"), trigger);
    if (!function)
        return std::nullopt;
    const auto start = byteBox(QStringLiteral("txtStartID"), Text::tr("超始地址"), trigger);
    if (!start)
        return std::nullopt;
    const auto count = byteBox(QStringLiteral("txtDataLength"), countLabel(), trigger);
    if (!count)
        return std::nullopt;
    return Request{*station, *function, *start, *count};
}

// The boxes take a decimal number whose fraction is dropped towards minus infinity; what
// does not give a byte is refused rather than cut to one.
std::optional<quint8> AcquisitionPanel::byteBox(const QString &name, const QString &label,
                                                Trigger trigger)
{
    const auto value = rtu::floorByte(box(name)->text());
    if (!value)
        refuse(byteRefusal(label, trigger == Trigger::Running), trigger);
    return value;
}

std::optional<int> AcquisitionPanel::periodBox(int index)
{
    const QString text = box(kit::indexedName(QStringLiteral("txtTimerSet"), index))->text();
    const auto value = rtu::boxNumber(text);
    if (!value || *value != std::floor(*value) || *value < 0 || *value > LongestPeriod) {
        refuse(PeriodRefusal(), Trigger::Click);
        return std::nullopt;
    }
    return int(*value);
}

// A loop or read that meets text it cannot send stops before it says so: the message box waits for
// the operator, and a running loop would otherwise stack one message per tick.
void AcquisitionPanel::refuse(const QString &text, Trigger trigger)
{
    if (trigger == Trigger::Running)
        kit::stopLoops(ctx_.form);
    ctx_.prompt->show(RefusalTitle(), text, kit::PromptIcon::Warning);
}

void AcquisitionPanel::clearTexts()
{
    ctx_.state->CommandText.clear();
    kit::control<QPlainTextEdit>(ctx_.form, QStringLiteral("txtState"))->clear();
    box(QStringLiteral("txtCommand"))->clear();
}

QLineEdit *AcquisitionPanel::box(const QString &name) const
{
    return kit::control<QLineEdit>(ctx_.form, name);
}

rtu::FormTimer *AcquisitionPanel::timer(const QString &name) const
{
    return kit::control<rtu::FormTimer>(ctx_.form, name);
}

} // namespace acquisition
