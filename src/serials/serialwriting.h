// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Writing a serial number into a position of the module: the write from the boxes, the first
// and next imported entries (cmdFirst, cmdWriteNext), and the timed walk through every
// imported entry (cmdWriteAllSn, cmdStopWrite, Timer5 with txtTimer5's interval).

#include "kit/formcontext.h"
#include "serials/serialframes.h"

#include <QObject>
#include <array>
#include <optional>

namespace serials {

class SerialWriting : public QObject {
    Q_OBJECT
public:
    SerialWriting(const kit::FormContext &ctx, const SerialTables &tables, QObject *parent = nullptr);

    // Sends the write request from the write boxes; false (after a message) when a box does
    // not hold what the request needs.
    bool WriteSensorSerial();

private:
    struct WriteInput {
        quint8 address = 0;
        quint8 channel = 0;
        quint8 position = 0;
        std::array<quint8, 8> serial{};
    };

    void firstClicked();
    void writeNextClicked();
    void writeAllClicked();
    void stopWriteClicked();
    void walkTick();
    void endWalk();
    bool onWriteReply(const QByteArray &reply);

    void sendWrite(const WriteInput &input);
    std::optional<WriteInput> writeInput(QString &error) const;
    // Puts entry's eight byte texts into txtSenseSn(0) to (7); returns the refusal text, empty
    // when the boxes were filled.
    QString fillBoxesFrom(int entry);

    kit::FormContext ctx_;
    const SerialTables &tables_;
};

} // namespace serials
