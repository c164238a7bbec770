// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Readings of the registers of a channel: register 256 × channel + p holds the sensor at
// position p (1 to 100), register 256 × channel + 0 the module's board temperature, the others
// read as no sensor. Values are hundredths of a degree; a negative one goes on the line as
// 65536 + value, and 0xFFFF means no sensor answers there.

#include <QHash>
#include <QPair>
#include <QtGlobal>

namespace sim {

constexpr quint16 NoSensor = 0xFFFF;

class TemperatureModel {
public:
    // driftHundredths: amplitude of the slow swing around each sensor's base value (0: none).
    TemperatureModel(quint64 seed, int driftHundredths);

    // A fixed reading for one sensor, in hundredths; NoSensor makes it absent.
    void pin(int channel, int position, int hundredths) { pinned_.insert({channel, position}, hundredths); }
    void pinAbsent(int channel, int position) { pinned_.insert({channel, position}, Absent); }

    // The register word at index (0..255) of channel, msSinceStart into the run.
    quint16 word(int channel, int index, qint64 msSinceStart) const;
    int baseHundredths(int channel, int index) const;

    static constexpr int Absent = 1 << 20;

private:
    quint64 seed_;
    int drift_;
    QHash<QPair<int, int>, int> pinned_;
};

} // namespace sim
