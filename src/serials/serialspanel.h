// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The serial-number tab: its four parts over the one pair of serial tables they share.

#include "kit/formcontext.h"
#include "serials/serialframes.h"

#include <QObject>

namespace serials {

class SerialReading;
class SerialWriting;

class SerialsPanel : public QObject {
    Q_OBJECT
public:
    SerialsPanel(const kit::FormContext &ctx, QObject *parent = nullptr);

    // SensorLines, ImportedSerials and ImportedCount.
    const SerialTables &tables() const { return tables_; }

    bool ReadSensorID();
    bool WriteSensorSerial();

private:
    SerialTables tables_;
    SerialReading *reading_ = nullptr;
    SerialWriting *writing_ = nullptr;
};

} // namespace serials
