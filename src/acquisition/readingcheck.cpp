// SPDX-License-Identifier: GPL-3.0-or-later
#include "acquisition/readingcheck.h"

#include "acquisition/readings.h"

namespace acquisition {

namespace {

// A register reply opens with the address, the function code and the byte count, so the data
// starts at index 3.
constexpr int FirstRegister = 3;

bool isRead(rtu::RequestKind kind)
{
    return kind == rtu::RequestKind::RegisterRead || kind == rtu::RequestKind::ChannelRead;
}

} // namespace

// The first test that fails names the refusal, so a doubtful exchange is reported as such even if
// its reply is also malformed. The verdict is set only for BadReply.
ReadingCheck checkReadings(const rtu::ExchangeRecord &record)
{
    ReadingCheck check;
    // Bytes 2, 3 and 5 of the request are read below, hence at least six.
    if (!isRead(record.kind) || record.request.size() < 6)
        return check;
    // A negative firstByteUs or a writtenUs of 0 skips this test; equal times pass.
    if (record.firstByteUs >= 0 && record.writtenUs > 0 && record.firstByteUs < record.writtenUs) {
        check.refusal = ReadingRefusal::BeforeRequest;
        return check;
    }
    if (!record.tail.isEmpty() || record.verdict == rtu::ReplyVerdict::Doubtful) {
        check.refusal = ReadingRefusal::Doubtful;
        return check;
    }
    const rtu::ReplyCheck reply = rtu::checkReply(record.kind, record.request, record.reply, record.framing);
    if (!reply.ok()) {
        check.refusal = ReadingRefusal::BadReply;
        check.verdict = reply.verdict;
        return check;
    }
    check.refusal = ReadingRefusal::None;
    ChannelReadings &out = check.readings;
    out.address = quint8(record.reply[0]);
    out.channel = quint8(record.request[2]);
    out.start = quint8(record.request[3]);
    // The length check above guarantees two bytes for every register the request asked for.
    const int count = quint8(record.request[5]);
    out.raw.reserve(count);
    // For k = 1 the high byte is at index 5 and the low byte at 6; 0x01 and 0x2C give 300. The
    // quint8 casts keep bytes from 0x80 up from turning negative.
    for (int k = 0; k < count; ++k) {
        const int high = FirstRegister + 2 * k;
        out.raw.append(quint16(quint8(record.reply[high]) << 8 | quint8(record.reply[high + 1])));
    }
    return check;
}

QString valueText(quint16 raw)
{
    // The raw value is compared before it is converted.
    return raw == AbsentSensor ? QString() : temperatureText(hundredths(raw));
}

} // namespace acquisition
