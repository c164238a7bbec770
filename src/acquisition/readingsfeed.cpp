// SPDX-License-Identifier: GPL-3.0-or-later
#include "acquisition/readingsfeed.h"

#include "mscomm/road.h"

namespace acquisition {

void ReadingsFeed::attach(rtu::Road &road)
{
    // Settled, not closed: bytes after a reply can still make it doubtful until then.
    connect(&road, &rtu::Road::exchangeSettled, this, &ReadingsFeed::take);
}

void ReadingsFeed::take(const rtu::ExchangeRecord &record)
{
    if (record.probe)
        return;
    const ReadingCheck check = checkReadings(record);
    if (check.refusal == ReadingRefusal::NotARead)
        return;
    const QDateTime now = clock();
    if (check.ok()) {
        emit readingsTaken({now, check.readings});
        return;
    }
    const QByteArray &r = record.request;
    emit readFailed({now, quint8(r[0]), quint8(r[2]), quint8(r[3]), quint8(r[5])});
}

} // namespace acquisition
