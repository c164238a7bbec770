// SPDX-License-Identifier: GPL-3.0-or-later
#include "exchange/busscan.h"

#include "modbus/framecodec.h"
#include "wire/port.h"

#include <QTimer>
#include <algorithm>

namespace rtu {

namespace {

constexpr int ReplyBytes = 7; // address, function, byte count, one register, CRC

} // namespace

QList<int> ScanPlan::addressList() const
{
    if (!addresses.isEmpty())
        return addresses;
    QList<int> all;
    for (int a = first; a <= last; ++a)
        all.append(a);
    return all;
}

BusScan::BusScan(Exchanger &engine, Port &port, QObject *parent)
    : QObject(parent), engine_(engine), port_(port)
{
    connect(&engine_, &Exchanger::finished, this, &BusScan::onFinished);
    connect(&port_, &Port::lost, this, [this] {
        if (running_)
            lost_ = true;
    });
}

QByteArray BusScan::probe(quint8 address, quint8 function)
{
    return buildFrame({address, function, 0x01, 0x01, 0x00, 0x01});
}

bool BusScan::start(const ScanPlan &plan)
{
    const QList<int> addresses = plan.addressList();
    if (running_ || addresses.isEmpty() || plan.bauds.isEmpty() || !port_.isOpen())
        return false;
    for (int address : addresses) {
        if (address < 1 || address > MaxAddress)
            return false;
    }
    for (int baud : plan.bauds) {
        if (baud <= 0)
            return false;
    }
    plan_ = plan;
    addresses_ = addresses;
    saved_ = port_.line();
    done_ = 0;
    hits_ = 0;
    baud_ = 0;
    pending_ = false;
    cancelled_ = false;
    lost_ = false;
    running_ = true;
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

// Each probe asks another address and only a reply from that address counts, so a late reply
// cannot pass for the next probe's: the line needs only its frame gap after a miss, not a long
// hold, and a reply needs no guard beyond it.
Exchange BusScan::probeExchange(int address) const
{
    Exchange exchange;
    exchange.kind = RequestKind::RegisterRead;
    exchange.frame = probe(quint8(address), plan_.function);
    exchange.awaited = ReplyBytes;
    // Empty addresses say nothing about the link the window uses.
    exchange.probe = true;
    ExchangePolicy &policy = exchange.policy;
    policy.timeoutMs = plan_.replyWaitMs;
    policy.retries = plan_.retries;
    policy.guardMs = 0;
    policy.holdMs = 0;
    policy.silenceMs = int((engine_.frameGapUs() + 999) / 1000);
    return exchange;
}

void BusScan::next()
{
    if (!running_)
        return;
    if (lost_ || !port_.isOpen())
        return finish(ScanEnd::PortLost);
    if (cancelled_ || done_ >= plan_.count())
        return finish(cancelled_ ? ScanEnd::Cancelled : ScanEnd::Done);
    const int span = int(addresses_.size());
    const int baud = plan_.bauds.at(done_ / span);
    const int address = addresses_.at(done_ % span);
    if (baud != baud_) {
        if (switchBaud)
            switchBaud(baud);
        else
            port_.applyLine({baud, 'N', 8, 1});
        engine_.setBaud(baud);
        baud_ = baud;
    }
    emit probing(address, baud);
    const Exchange exchange = probeExchange(address);
    if (beforeProbe)
        beforeProbe(exchange.frame);
    // A write that fails closes the port and ends the exchange before start() returns.
    pending_ = true;
    if (!engine_.start(exchange)) {
        pending_ = false;
        finish(port_.isOpen() ? ScanEnd::Cancelled : ScanEnd::PortLost);
    }
}

void BusScan::onFinished(const ExchangeRecord &record)
{
    if (!running_ || !pending_)
        return;
    pending_ = false;
    if (record.portLost)
        return finish(ScanEnd::PortLost);
    if (record.aborted)
        return finish(ScanEnd::Cancelled);
    const int address = addresses_.at(done_ % int(addresses_.size()));
    if (record.verdict == ReplyVerdict::Good) {
        ++hits_;
        emit found({address, baud_, quint16((quint8(record.reply[3]) << 8) | quint8(record.reply[4]))});
    } else if (!record.reply.isEmpty()) {
        emit misfit({address, baud_, record.verdict, record.exceptionCode, quint8(record.reply[0]), record.attempts});
    }
    ++done_;
    emit progress(done_, plan_.count());
    scheduleNext();
}

void BusScan::finish(ScanEnd end)
{
    running_ = false;
    pending_ = false;
    end_ = end;
    endingFromUs_ = monotonicMicros();
    endOnQuietLine();
}

// A late reply of the last probe runs out before the line gets its own settings back, so it
// reaches nobody who waits for replies at those settings.
void BusScan::endOnQuietLine()
{
    const qint64 now = monotonicMicros();
    const qint64 due = std::min(engine_.lineDueUs(), engine_.giveUpUs(endingFromUs_));
    if (!engine_.lineFree() && port_.isOpen() && due > now) {
        QTimer::singleShot(int((due - now + 999) / 1000), this, &BusScan::endOnQuietLine);
        return;
    }
    if (restoreLine)
        restoreLine();
    else
        port_.applyLine(saved_);
    emit finished(end_, hits_);
}

} // namespace rtu
