// SPDX-License-Identifier: GPL-3.0-or-later
#include "mscomm/busscan.h"

#include "modbus/framecodec.h"
#include "modbus/replycheck.h"
#include "mscomm/serialcomm.h"

#include <QTimer>

namespace rtu {

namespace {

constexpr int ProbeBytes = 8;
constexpr int BitsPerCharacter = 10; // start, eight data bits, stop
constexpr int ReplyBytes = 7;        // address, function, byte count, one register, CRC

// The road's time runs from the write; the wait runs from the request's last byte on the line.
int exchangeTimeMs(int baud)
{
    const int lineMs = (ProbeBytes * BitsPerCharacter * 1000 + baud - 1) / baud;
    return BusScan::ReplyWaitMs + lineMs;
}

// The 3.5-character silence that ends a frame, in whole milliseconds.
int frameGapMs(int baud)
{
    return (35 * BitsPerCharacter * 100 + baud - 1) / baud;
}

} // namespace

BusScan::BusScan(SerialComm &port, Road &road, QObject *parent)
    : QObject(parent), port_(port), road_(road)
{
    connect(&road_, &Road::exchangeClosed, this, &BusScan::onClosed);
    connect(&port_, &SerialComm::portLost, this, [this] {
        if (running_)
            lost_ = true;
    });
}

QByteArray BusScan::probe(quint8 address)
{
    return buildFrame({address, 0x04, 0x01, 0x01, 0x00, 0x01});
}

QString BusScan::lineSettings(int baud)
{
    return QString::number(baud) + QStringLiteral(",N,8,1");
}

bool BusScan::start(const ScanPlan &plan)
{
    if (running_ || plan.count() == 0 || plan.first < 1 || plan.last > MaxAddress || !port_.portOpen())
        return false;
    for (int baud : plan.bauds) {
        if (baud <= 0)
            return false;
    }
    plan_ = plan;
    saved_ = {port_.settings(), port_.rThreshold(), port_.inputLen(), port_.inputMode()};
    done_ = 0;
    hits_ = 0;
    baud_ = 0;
    pending_ = 0;
    cancelled_ = false;
    lost_ = false;
    running_ = true;
    // The replies are the scan's: no receive event hands them to the dispatcher.
    port_.setRThreshold(0);
    port_.setInputLen(0);
    port_.setInputMode(1);
    emit progress(0, plan_.count());
    scheduleNext();
    return true;
}

void BusScan::cancel()
{
    if (running_)
        cancelled_ = true;
}

// Each exchange starts from the event loop, never inside the handler of the one before.
void BusScan::scheduleNext()
{
    QTimer::singleShot(0, this, &BusScan::next);
}

void BusScan::next()
{
    if (!running_)
        return;
    // The line is free first (a late reply of the last probe runs out), so a cancel or an
    // unplug that comes meanwhile is seen before anything more is written.
    if (!road_.awaitLine())
        return finish(ScanEnd::Cancelled);
    if (lost_ || !port_.portOpen())
        return finish(ScanEnd::PortLost);
    if (cancelled_ || done_ >= plan_.count())
        return finish(cancelled_ ? ScanEnd::Cancelled : ScanEnd::Done);
    const int span = plan_.last - plan_.first + 1;
    const int baud = plan_.bauds.at(done_ / span);
    const int address = plan_.first + done_ % span;
    if (baud != baud_) {
        port_.setSettings(lineSettings(baud));
        baud_ = baud;
    }
    emit probing(address, baud);
    Request request;
    request.kind = RequestKind::RegisterRead;
    request.frame = probe(quint8(address));
    request.setsReply = false;
    request.awaited = ReplyBytes;
    request.timeoutMs = exchangeTimeMs(baud);
    // Empty addresses say nothing about the link the window uses.
    request.probe = true;
    // Each probe asks another address and only a reply from that address counts, so a late
    // reply cannot pass for the next probe's: the line needs only its frame gap, not the
    // window's long hold.
    request.lateBoundMs = request.timeoutMs;
    request.lateSilenceMs = frameGapMs(baud);
    pending_ = road_.send(request);
    // Nothing written (closed port, a quitting program), or a failed write that closed the
    // port and the exchange with it before the send returned.
    if (pending_ == 0 || !road_.isOpen(pending_)) {
        pending_ = 0;
        finish(port_.portOpen() ? ScanEnd::Cancelled : ScanEnd::PortLost);
    }
}

void BusScan::onClosed(const ExchangeRecord &record)
{
    if (!running_ || pending_ == 0 || record.id != pending_)
        return;
    pending_ = 0;
    const ReplyCheck check = checkReply(record.kind, record.request, record.reply);
    const int span = plan_.last - plan_.first + 1;
    const int address = plan_.first + done_ % span;
    if (check.ok()) {
        ++hits_;
        emit found({address, baud_, quint16((quint8(record.reply[3]) << 8) | quint8(record.reply[4]))});
    } else if (!record.reply.isEmpty()) {
        emit misfit({address, baud_, check.fault, check.exceptionCode, quint8(record.reply[0])});
    }
    ++done_;
    emit progress(done_, plan_.count());
    scheduleNext();
}

void BusScan::finish(ScanEnd end)
{
    running_ = false;
    pending_ = 0;
    // A late reply of the last probe must not reach the dispatcher once its threshold is back.
    road_.awaitLine();
    port_.setSettings(saved_.settings);
    if (port_.portOpen())
        port_.setInBufferCount(0);
    port_.setInputMode(saved_.inputMode);
    port_.setInputLen(saved_.inputLen);
    port_.setRThreshold(saved_.threshold);
    emit finished(end, hits_);
}

} // namespace rtu
