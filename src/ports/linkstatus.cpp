// SPDX-License-Identifier: GPL-3.0-or-later
#include "ports/linkstatus.h"

#include "kit/formcontext.h"
#include "modbus/framecodec.h"
#include "mscomm/serialcomm.h"
#include "wire/mbap.h"

#include <QCoreApplication>
#include <QLabel>

#include <utility>

namespace app {

namespace {

// The operator's texts, translated in one context; the Chinese is the source text.
struct Text {
    Q_DECLARE_TR_FUNCTIONS(staMain)
};

QString NeverQuietText()
{
    return Text::tr("线路上一直有数据，请检查接线或其它主站");
}

} // namespace

LinkStatus::LinkStatus(QWidget *form, rtu::SerialComm &port, QObject *parent)
    : QObject(parent), form_(form), port_(port)
{
    label("lblStaLink")->setText(Text::tr("尚未通信"));
    connect(&port_, &rtu::SerialComm::strayReceived, this, &LinkStatus::noteForeign);
}

// A gateway that answers with another transaction id or unit id than the request's (a second
// master on it, a unit id it maps, a broken one) leaves every exchange without its reply: the
// status bar names why instead of a bare "no reply".
void LinkStatus::noteForeign(const QByteArray &bytes)
{
    if (bytes.size() < rtu::MbapHeaderLength)
        return;
    const bool protocolZero = bytes[2] == 0 && bytes[3] == 0;
    foreign_.append(protocolZero ? int(quint8(bytes[6])) : -1);
}

// The verdict of an exchange that got foreign replies only: a reply of the request's unit
// carried another transaction id.
QString LinkStatus::foreignText(const QList<int> &foreign, quint8 unit)
{
    const qsizetype ownUnit = foreign.count(int(unit));
    if (ownUnit == foreign.size())
        return Text::tr("无应答（收到 %1 个事务号不符的 Modbus TCP 应答）").arg(foreign.size());
    if (ownUnit == 0 && !foreign.contains(-1))
        return Text::tr("无应答（收到 %1 个单元号不符的 Modbus TCP 应答）").arg(foreign.size());
    return Text::tr("无应答（收到 %1 个不属于当前请求的 Modbus TCP 应答）").arg(foreign.size());
}

QLabel *LinkStatus::label(const char *name) const
{
    return kit::control<QLabel>(form_, QString::fromLatin1(name));
}

void LinkStatus::refresh()
{
    label("lblStaPort")->setText(QStringLiteral("COM%1 → %2").arg(port_.commPort()).arg(port_.deviceName()));
    const bool open = port_.portOpen();
    QLabel *state = label("lblStaOpen");
    state->setText(open ? Text::tr("已打开") : Text::tr("已关闭"));
    state->setToolTip(open ? QString() : port_.lastOpenError());
    // A network link has no line settings of its own: its address stands there instead.
    label("lblStaLine")->setText(port_.lineText());
    // The operator opened a port himself: the lost one is no longer the link.
    if (lost_ && open) {
        lost_ = false;
        showLinkText(Text::tr("尚未通信"));
    }
}

void LinkStatus::showLinkText(const QString &text)
{
    label("lblStaLink")->setText(text);
}

QString LinkStatus::verdictText(const rtu::ExchangeRecord &record)
{
    switch (record.verdict) {
    case rtu::ReplyVerdict::Good:
        return Text::tr("通信正常");
    case rtu::ReplyVerdict::BadCrc:
        return Text::tr("校验错误");
    case rtu::ReplyVerdict::Exception:
        return Text::tr("异常应答（代码 %1）").arg(rtu::FormatHex(record.exceptionCode));
    case rtu::ReplyVerdict::Short:
        return Text::tr("应答不完整");
    case rtu::ReplyVerdict::Missing:
        return Text::tr("无应答");
    case rtu::ReplyVerdict::WrongAddress:
        return Text::tr("应答地址不符");
    case rtu::ReplyVerdict::WrongFunction:
        return Text::tr("应答功能码不符");
    case rtu::ReplyVerdict::Mismatch:
        return Text::tr("应答与请求不符");
    case rtu::ReplyVerdict::Long:
        return Text::tr("应答后有多余字节");
    case rtu::ReplyVerdict::Doubtful:
        return Text::tr("应答存疑（应答之后又收到数据）");
    }
    return {};
}

QString LinkStatus::timeText() const
{
    return lastGood_.isValid()
        ? Text::tr("最后正常应答 %1").arg(lastGood_.toString(QStringLiteral("HH:mm:ss")))
        : Text::tr("尚无正常应答");
}

void LinkStatus::showExchange(const rtu::ExchangeRecord &record, const rtu::TrafficStats &stats)
{
    const QList<int> foreign = std::exchange(foreign_, {});
    // A scan's probes of empty addresses say nothing of the link; the scan window shows them.
    if (record.probe)
        return;
    lastGoodBefore_ = lastGood_;
    if (record.verdict == rtu::ReplyVerdict::Good) {
        lastGood_ = now();
        neverQuiet_ = false;
    }
    QLabel *link = label("lblStaLink");
    const bool foreignOnly = record.verdict == rtu::ReplyVerdict::Missing && !foreign.isEmpty() && !record.request.isEmpty();
    const QString verdict = foreignOnly ? foreignText(foreign, quint8(record.request[0])) : verdictText(record);
    // While the adapter is away the link text says so, whatever a request meets meanwhile; the
    // request after a wait that gave up gets no fitting reply either: the reason stays said.
    if (!lost_)
        link->setText(neverQuiet_ ? NeverQuietText() : verdict + Text::tr("，") + timeText());
    link->setToolTip(Text::tr("请求 %1，完整应答 %2，无应答 %3，不完整 %4，校验错误 %5，异常应答 %6；"
                              "往返时间中位数 %7 ms，最大 %8 ms")
                         .arg(stats.requests).arg(stats.complete).arg(stats.missing)
                         .arg(stats.shortReplies).arg(stats.crcErrors).arg(stats.exceptions)
                         .arg(double(stats.medianRoundTripUs) / 1000.0, 0, 'f', 1)
                         .arg(double(stats.maxRoundTripUs) / 1000.0, 0, 'f', 1)
                     + Text::tr("；地址不符 %1，功能码不符 %2，与请求不符 %3，多余字节 %4，存疑 %5")
                           .arg(stats.wrongAddress).arg(stats.wrongFunction).arg(stats.mismatched)
                           .arg(stats.extraBytes).arg(stats.doubtful));
}

void LinkStatus::showDoubtful(const rtu::ExchangeRecord &record)
{
    if (record.probe || lost_)
        return;
    lastGood_ = lastGoodBefore_;
    label("lblStaLink")->setText(verdictText(record) + Text::tr("，") + timeText());
}

void LinkStatus::showLineNeverQuiet()
{
    neverQuiet_ = true;
    label("lblStaLink")->setText(NeverQuietText());
}

void LinkStatus::showLinkEvent(const rtu::LinkEvent &event)
{
    QLabel *line = label("lblStaEvent");
    line->setText(event.text + QLatin1Char(' ') + now().toString(QStringLiteral("HH:mm:ss")));
    line->setToolTip(event.detail);
    lost_ = event.kind == rtu::LinkEvent::Kind::Lost;
    showLinkText(event.text + Text::tr("，") + timeText());
    refresh();
}

} // namespace app
