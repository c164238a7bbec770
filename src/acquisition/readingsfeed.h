// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Turns the road's closed exchanges into readings: a good reply of a temperature read becomes
// the readings of its channel, stamped with the wall clock; a read whose reply fails becomes a
// failed read, which the trend window shows as a gap. Everything else passes by. Qt Core only.

#include "acquisition/readingcheck.h"

#include <QDateTime>
#include <QObject>
#include <functional>

namespace rtu { class Road; }

namespace acquisition {

struct TakenReadings {
    QDateTime time;
    ChannelReadings readings;
};

struct FailedRead {
    QDateTime time;
    quint8 address = 0; // of the request
    quint8 channel = 0;
    quint8 start = 0;
    quint8 count = 0;
};

class ReadingsFeed : public QObject {
    Q_OBJECT
public:
    explicit ReadingsFeed(QObject *parent = nullptr) : QObject(parent) {}

    void attach(rtu::Road &road);
    void take(const rtu::ExchangeRecord &record);

    // Local time now; tests set their own.
    std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };

signals:
    void readingsTaken(const acquisition::TakenReadings &taken);
    void readFailed(const acquisition::FailedRead &failed);
};

} // namespace acquisition

Q_DECLARE_METATYPE(acquisition::TakenReadings)
Q_DECLARE_METATYPE(acquisition::FailedRead)
