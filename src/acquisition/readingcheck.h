// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Which replies of the two temperature reads are readings worth keeping: those that answer
// their own request in every respect. The window's boxes take the same bytes unchecked; this
// is a second reader of them, for the log and the trend window. Qt Core only.

#include "acquisition/readings.h"
#include "modbus/replycheck.h"
#include "modbus/traffic.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

namespace acquisition {

// The registers of one good reply, with what the request said they are.
struct ChannelReadings {
    quint8 address = 0;  // the module that answered (its own, also for a wildcard request)
    quint8 channel = 0;  // high byte of the start register
    quint8 start = 0;    // low byte: the sensor of register 0
    QList<quint16> raw;  // register k is the reading of sensor start + k
    int sensor(int k) const { return start + k; }
};

enum class ReadingRefusal {
    None,
    NotARead,      // the exchange was no register read
    BadReply,      // the reply fails a check; verdict says which
    BeforeRequest, // bytes that came before the request was written belong to no reading
    Doubtful,      // more bytes came after the reply: it may have been a late one
};

struct ReadingCheck {
    ReadingRefusal refusal = ReadingRefusal::NotARead;
    rtu::ReplyVerdict verdict = rtu::ReplyVerdict::Good;
    ChannelReadings readings; // filled when ok()
    bool ok() const { return refusal == ReadingRefusal::None; }
};

// The record holds only the bytes that came while its exchange was open, so a late reply of
// an earlier request can never be taken for this one.
ReadingCheck checkReadings(const rtu::ExchangeRecord &record);

// The temperature text of a register for the log: two decimals as the boxes show it, and empty
// for 0xFFFF, an absent sensor, which is no reading of 0.00.
QString valueText(quint16 raw);

} // namespace acquisition
