// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A serial device under the serial component: the only code that touches QSerialPort.

#include "wire/link.h"

class QSerialPort;

namespace rtu {

class SerialLink : public Link {
    Q_OBJECT
public:
    // name as the operator sees it: COM3, /dev/ttyUSB0, a /dev/serial/by-id link.
    explicit SerialLink(const QString &name, QObject *parent = nullptr);
    ~SerialLink() override;

    bool open() override;
    void close() override;
    bool isOpen() const override;
    void applyLine(const LineSettings &line) override;
    qint64 bytesAvailable() const override;
    QByteArray readAll() override;
    void discardInput() override;
    void discardOutput() override;
    bool write(const QByteArray &bytes) override;
    void wakeAfter(int bytes) override;
    void pullIn() override;

private:
    void onError(int error);
    bool hungUp() const;

    QString name_;
    QSerialPort *serial_;
    LineSettings line_;
    int held_ = -1; // see holdDevice()
    int wakeCount_ = 1;
};

} // namespace rtu
