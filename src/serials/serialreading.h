// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reading the serial numbers of a channel into txtSn and SensorLines (cmdReadSensorID), saving
// them to a file (cmdSaveSn), and emptying the listing (cmdClearSn).

#include "kit/formcontext.h"
#include "serials/serialframes.h"

#include <QObject>

namespace serials {

class SerialReading : public QObject {
    Q_OBJECT
public:
    SerialReading(const kit::FormContext &ctx, SerialTables &tables, QObject *parent = nullptr);

    // Sends the read request from txtSta, txtChnId and TXTsensorID; false (after a message)
    // when a box does not hold a byte.
    bool ReadSensorID();

private:
    void readClicked();
    void saveClicked();
    void clearClicked();
    bool onReadReply(const QByteArray &reply);

    kit::FormContext ctx_;
    SerialTables &tables_;
};

} // namespace serials
