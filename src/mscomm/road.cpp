// SPDX-License-Identifier: GPL-3.0-or-later
#include "mscomm/road.h"

#include "modbus/framecodec.h"
#include "mscomm/serialcomm.h"
#include "mscomm/waitms.h"

#include <QCoreApplication>
#include <algorithm>

namespace rtu {

namespace {

constexpr qint64 UsPerMs = 1000;

// The window's policy: its operations wait their own fixed times and never retry; a late reply
// is let run out for the request's bound and silence.
Exchange exchangeOf(const Request &request)
{
    Exchange exchange;
    exchange.kind = request.kind;
    exchange.frame = request.frame;
    exchange.awaited = request.awaited;
    exchange.probe = request.probe;
    ExchangePolicy &policy = exchange.policy;
    policy.timeoutMs = std::max(1, request.timeoutMs);
    policy.retries = 0;
    policy.holdMs = std::max(0, request.lateBoundMs);
    policy.silenceMs = std::max(0, request.lateSilenceMs);
    policy.watchAfterReply = true;
    policy.gather = false;
    return exchange;
}

} // namespace

Road::Road(SerialComm &port, LinkState &state, QObject *parent)
    : QObject(parent), port_(port), state_(state), engine_(port.port())
{
    connect(&engine_, &Exchanger::requestWritten, this, &Road::requestWritten);
    connect(&engine_, &Exchanger::bytesReceived, this, &Road::onReceived);
    connect(&engine_, &Exchanger::exchangeClosed, this, &Road::exchangeClosed);
    connect(&engine_, &Exchanger::exchangeDoubtful, this, &Road::exchangeDoubtful);
    connect(&engine_, &Exchanger::exchangeSettled, this, &Road::exchangeSettled);
    connect(&engine_, &Exchanger::lineNeverQuiet, this, &Road::lineNeverQuiet);
    // Once the last exchange's hold is over, its receive threshold is taken back, so no later
    // bytes reach a reply handler.
    connect(&engine_, &Exchanger::holdEnded, this, [this] { port_.setRThreshold(0); });
}

bool Road::lineFree() const
{
    // A reply the dispatcher is about to take belongs to the request it answers, so a new
    // request waits until it has been handed over.
    return !port_.receiveEventPending() && engine_.lineFree();
}

bool Road::awaitLine()
{
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    connect(&wake, &QTimer::timeout, this, [] {});
    qint64 quietWaitFromUs = -1; // the wait for silence alone, once nothing else is pending
    while (!lineFree()) {
        if (isQuitting())
            return false;
        // Bytes, the engine's own timers and the dispatcher's event wake the wait by
        // themselves; this timer covers the end of a late reply's silence and the longest wait.
        if (engine_.busy() || port_.receiveEventPending()) {
            quietWaitFromUs = -1;
        } else {
            const qint64 now = monotonicMicros();
            if (quietWaitFromUs < 0)
                quietWaitFromUs = now;
            const qint64 giveUp = engine_.giveUpUs(quietWaitFromUs);
            if (now >= giveUp) {
                engine_.giveUpOnLine();
                break;
            }
            if (!wake.isActive()) {
                const qint64 due = std::min(engine_.lineDueUs(), giveUp);
                wake.start(int(std::max<qint64>(1, (due - now + UsPerMs - 1) / UsPerMs)));
            }
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return !isQuitting();
}

quint64 Road::send(const Request &request)
{
    if (!awaitLine())
        return 0;
    state_.CommandText.clear();
    if (request.preparation == Request::Preparation::ForReplies)
        port_.prepareForReplies();
    port_.setInputMode(1);
    if (request.setsReply) {
        state_.ReplyLength = request.replyLength;
        if (request.steps == Request::Steps::Standard)
            state_.CommandText = commandText(request.frame, request.shown);
        port_.setRThreshold(request.threshold);
        if (request.inputLen)
            port_.setInputLen(*request.inputLen);
    }
    if (request.steps == Request::Steps::Read) {
        const quint64 id = write(request);
        state_.CommandText = commandText(request.frame, request.shown);
        if (showCommand)
            showCommand(state_.CommandText);
        return id;
    }
    if (!request.setsReply)
        state_.CommandText = commandText(request.frame, request.shown);
    if (showCommand)
        showCommand(state_.CommandText);
    const bool open = port_.portOpen();
    if (showPortImage)
        showPortImage(open);
    return open ? write(request) : 0;
}

void Road::showRequest(const QByteArray &frame)
{
    state_.CommandText = commandText(frame, -1);
    if (showCommand)
        showCommand(state_.CommandText);
    if (showPortImage)
        showPortImage(port_.portOpen());
    engine_.setPortLabel(port_.commPort(), port_.openedDevice());
}

quint64 Road::write(const Request &request)
{
    if (!port_.portOpen())
        return 0;
    // Whatever is still buffered answered an earlier request (a late reply, bytes after a
    // reply, the rest of one taken short): none of it may become this request's reply.
    if (port_.inBufferCount() > 0)
        port_.setInBufferCount(0);
    engine_.setPortLabel(port_.commPort(), port_.openedDevice());
    engine_.setBaud(port_.baud());
    // A failed write closes the port, and with it the exchange.
    return engine_.write(exchangeOf(request));
}

void Road::onReceived(const TrafficChunk &chunk)
{
    emit bytesReceived(chunk);
    // Bytes after a whole reply or after the hold answer no request: no feature may take
    // them, nor may they gather in the buffer.
    if (chunk.exchange == 0 && (chunk.extra || chunk.doubts != 0) && port_.inBufferCount() > 0)
        port_.setInBufferCount(0);
}

} // namespace rtu
