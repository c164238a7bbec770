// SPDX-License-Identifier: GPL-3.0-or-later
#include "acquisition/acquisitionpanel.h"

#include "acquisition/readings.h"
#include "acquisition/registerread.h"
#include "numbers/boxnumber.h"
#include "modbus/framecodec.h"
#include "mscomm/waitms.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <cmath>

namespace acquisition {

namespace {

// The operator's texts, translated in one context; the Chinese is the source text.
struct Text {
    Q_DECLARE_TR_FUNCTIONS(AcquisitionPanel)
};

constexpr quint8 FirstChannel = 1;
constexpr quint8 LastChannel = 10;
constexpr int GroupCount = 6;
constexpr int BoxesPerGroup = 26;
constexpr qint64 CounterLimit = 65535;

QString valueBox(int group, int k)
{
    return kit::indexedName(QStringLiteral("txtValue%1").arg(group), k);
}

} // namespace

AcquisitionPanel::AcquisitionPanel(const kit::FormContext &ctx, QObject *parent)
    : QObject(parent), ctx_(ctx)
{
    ctx_.dispatcher->registerHandler(RegisterReadKind, [this](const QByteArray &reply) {
        return onReadReply(reply);
    });

    connect(ctx_.road, &rtu::Road::exchangeDoubtful, this, &AcquisitionPanel::onDoubtful);

    const auto onClick = [this](const char *name, void (AcquisitionPanel::*action)()) {
        connect(kit::control<QAbstractButton>(ctx_.form, QLatin1String(name)),
                &QAbstractButton::clicked, this, action);
    };
    onClick("comDoOnce", &AcquisitionPanel::readOnce);
    onClick("cmdOneM", &AcquisitionPanel::startCounterLoop);
    onClick("cmdStopOnce", &AcquisitionPanel::stopCounterLoop);
    onClick("cmdOnceDo1", &AcquisitionPanel::readTenChannels);
    onClick("CmdReadDataCircle", &AcquisitionPanel::startTenChannelLoop);
    onClick("cmdStopCircle", &AcquisitionPanel::stopTenChannelLoop);
    connect(timer(QStringLiteral("Timer2")), &rtu::FormTimer::Timer, this,
            &AcquisitionPanel::counterTick);
    connect(timer(QStringLiteral("Timer7")), &rtu::FormTimer::Timer, this,
            &AcquisitionPanel::tenChannelTick);
}

// ---- single-channel read ----

void AcquisitionPanel::readOnce()
{
    if (!ctx_.road->awaitLine())
        return;
    // Every box is checked before any step, so a refused click leaves the loops, the boxes and
    // the stored request as they were.
    const auto request = requestFromBoxes(Trigger::Click);
    if (!request)
        return;
    const auto channel = byteBox(QStringLiteral("txtChannel"), channelLabel(), Trigger::Click);
    if (!channel)
        return;

    timer(QStringLiteral("Timer7"))->setEnabled(false);
    ReadStation = request->station;
    ReadFunction = request->function;
    ReadStart = request->start;
    ReadCount = request->count;
    ctx_.state->CurrentChannel = *channel;
    ReadModule(ReadStation, ReadFunction, ReadStart, ReadCount, ctx_.state->CurrentChannel);
}

void AcquisitionPanel::ReadModule(quint8 D1, quint8 d2, quint8 d3, quint8 d4, quint8 d5)
{
    clearTexts();
    rtu::SerialComm &port = *ctx_.port;
    if (!port.portOpen())
        return;
    kit::bringToFront(ctx_.form, QStringLiteral("ImgYellow"));
    port.setInputLen(0);
    port.setInBufferCount(0);
    ctx_.state->CommandKind = RegisterReadKind;
    const quint64 sent = ctx_.road->send(registerRead(D1, d2, d3, d4, d5));

    // The reply is normally handled by the dispatcher inside this wait.
    if (!rtu::WaitMs(ReplyWaitMs))
        return;
    // Whatever is left (a reply still incomplete, bytes after it) belongs to no request; once
    // another request has gone out, what is buffered is that one's.
    if (ctx_.road->isLatest(sent))
        port.input();
}

bool AcquisitionPanel::onReadReply(const QByteArray &reply)
{
    // The channel box is read now, not when the request went out; text that names no group
    // leaves every value box as it was (txtState already shows the reply).
    const auto group = rtu::roundByte(box(QStringLiteral("txtChannel"))->text());
    if (!group)
        return true;
    shown_ = {};
    const auto readings = readingsOf(reply, 16);
    if (readings && *group >= 1 && *group <= GroupCount) {
        shown_ = {ctx_.road->latest(), *group, {}};
        for (const Reading &reading : *readings) {
            if (reading.index < BoxesPerGroup)
                shown_.texts << box(valueBox(*group, reading.index))->text();
        }
    }
    DoData(reply, 1, *group, 16);
    // Taken while the line was out of step: until its guard has passed it may be a late reply
    // of an earlier read, so the values make way for the old ones at once.
    if (ctx_.road->isDoubtful(shown_.exchange))
        restoreShown();
    return true;
}

// The reply was followed by more bytes before the next request: it may have been a late one of
// an earlier read, so the values it wrote make way for the old ones, red as not refreshed.
void AcquisitionPanel::onDoubtful(const rtu::ExchangeRecord &record)
{
    if (record.kind != rtu::RequestKind::RegisterRead || shown_.exchange != record.id)
        return;
    restoreShown();
}

void AcquisitionPanel::restoreShown()
{
    for (int k = 0; k < int(shown_.texts.size()); ++k) {
        QLineEdit *shown = box(valueBox(shown_.group, k));
        shown->setText(shown_.texts.at(k));
        kit::setTextColor(shown, Qt::red);
    }
    shown_ = {};
}

// ---- decoder ----

void AcquisitionPanel::DoData(const QByteArray &inx, quint8 Channelid, quint8 Sno, quint8 MaxLength)
{
    Q_UNUSED(Channelid);
    const auto readings = readingsOf(inx, MaxLength);
    if (!readings)
        return;
    showState(inx);
    if (Sno < 1 || Sno > GroupCount)
        return;
    for (const Reading &reading : *readings) {
        if (reading.index >= BoxesPerGroup)
            break;
        QLineEdit *shown = box(valueBox(Sno, reading.index));
        shown->setText(reading.text);
        kit::setTextColor(shown, Qt::black);
    }
}

void AcquisitionPanel::showState(const QByteArray &reply)
{
    kit::control<QPlainTextEdit>(ctx_.form, QStringLiteral("txtState"))->setPlainText(rtu::stateText(reply));
}

// ---- counter loop ----

void AcquisitionPanel::startCounterLoop()
{
    const auto period = periodBox(0);
    if (!period)
        return;
    kit::control<QLabel>(ctx_.form, QStringLiteral("lblCounter"))->setText(QStringLiteral("1"));
    timer(QStringLiteral("Timer7"))->setEnabled(false);
    auto *loop = timer(QStringLiteral("Timer2"));
    loop->setInterval(*period);
    loop->setEnabled(true);
}

void AcquisitionPanel::stopCounterLoop()
{
    timer(QStringLiteral("Timer2"))->setEnabled(false);
}

// A tick reads the request boxes as the one-read click does, advances the counter and then
// sends the stored request for the channel in txtChannel. CurrentChannel stays as it was.
void AcquisitionPanel::counterTick()
{
    if (!ctx_.road->awaitLine())
        return;
    auto *counter = kit::control<QLabel>(ctx_.form, QStringLiteral("lblCounter"));
    if (counter->text().toLongLong() > CounterLimit)
        counter->setText(QStringLiteral("0"));

    const auto request = requestFromBoxes(Trigger::Running);
    if (!request)
        return;
    const auto channel = byteBox(QStringLiteral("txtChannel"), channelLabel(), Trigger::Running);
    if (!channel)
        return;
    ReadStation = request->station;
    ReadFunction = request->function;
    ReadStart = request->start;
    ReadCount = request->count;

    if (ctx_.state->PortOk)
        counter->setText(QString::number(counter->text().toLongLong() + 1));
    ReadModule(ReadStation, ReadFunction, ReadStart, ReadCount, *channel);
}

// ---- ten-channel read ----

void AcquisitionPanel::readTenChannels()
{
    runTenChannels(Trigger::Click);
}

// A read lasts about 3 s, as long as the start-up period. The timer drops a tick that falls
// due while its own previous tick still runs, which would leave a whole period idle after every
// read that overran; such a tick is taken here instead, one read after the other rather than
// one read nested in the next.
void AcquisitionPanel::tenChannelTick()
{
    auto *loop = timer(QStringLiteral("Timer7"));
    QElapsedTimer took;
    do {
        took.start();
        if (!runTenChannels(Trigger::Running))
            return;
    } while (loop->enabled() && loop->interval() > 0 && took.elapsed() >= loop->interval());
}

void AcquisitionPanel::startTenChannelLoop()
{
    const auto period = periodBox(1);
    if (!period)
        return;
    timer(QStringLiteral("Timer2"))->setEnabled(false);
    auto *loop = timer(QStringLiteral("Timer7"));
    loop->setInterval(*period);
    loop->setEnabled(true);
}

void AcquisitionPanel::stopTenChannelLoop()
{
    // Period 0 with the timer left enabled: no further tick; a read under way finishes.
    timer(QStringLiteral("Timer7"))->setInterval(0);
}

bool AcquisitionPanel::runTenChannels(Trigger trigger)
{
    if (rtu::isQuitting() || !ctx_.road->awaitLine())
        return false;
    // Checked once before anything changes, and again for each channel, since the boxes stay
    // editable during the waits.
    if (!requestFromBoxes(trigger))
        return false;
    clearTexts();
    timer(QStringLiteral("Timer2"))->setEnabled(false);
    rtu::SerialComm &port = *ctx_.port;
    if (!port.portOpen())
        return false;
    port.setInBufferCount(0);
    port.setInputLen(0);
    port.setInputMode(1);
    // No receive events: these replies are read here, not by the dispatcher.
    port.setRThreshold(0);

    const int epoch = abandoned_;
    auto *channelBox = box(QStringLiteral("txtChannel"));
    quint8 &channel = ctx_.state->CurrentChannel;
    quint64 sent = 0;
    // CurrentChannel is shared: a read started inside a wait runs it to 11 and this one ends.
    // The bounds also end the loop should another operation leave it at 255 and it wrap.
    for (channel = FirstChannel; channel >= FirstChannel && channel <= LastChannel; ++channel) {
        // Any other request written meanwhile ends this read: its bytes are that request's.
        if (!ctx_.road->awaitLine() || abandoned_ != epoch || (sent && !ctx_.road->isLatest(sent)))
            return false;
        channelBox->setText(QString::number(channel));
        ctx_.state->CommandText.clear();
        if (channel <= GroupCount)
            kit::paintGroupRed(ctx_.form, channel);
        kit::bringToFront(ctx_.form, QStringLiteral("ImgYellow"));
        const auto request = requestFromBoxes(Trigger::Running);
        if (!request) {
            ++abandoned_;
            return false;
        }
        sent = ctx_.road->send(channelRead(request->station, request->function, request->start,
                                           request->count, channel));

        if (!rtu::WaitMs(ChannelWaitMs) || abandoned_ != epoch)
            return false;
        if (sent && !ctx_.road->isLatest(sent)) {
            // A ten-channel read started inside the wait has run the channels past the last,
            // and this one ends as it always has; any other request ends it here.
            if (channel > LastChannel)
                continue;
            return false;
        }
        const QByteArray bytes = port.input();
        const auto maxLength = byteBox(QStringLiteral("txtDataLength"), countLabel(), Trigger::Running);
        if (!maxLength) {
            ++abandoned_;
            return false;
        }
        // A second reply came after the first: the first may have been a late one of the
        // channel before, so the group keeps its red boxes, unrefreshed.
        if (ctx_.road->isDoubtful(sent))
            showState(bytes);
        else
            DoData(bytes, 1, channel, *maxLength);
    }
    return true;
}

} // namespace acquisition
