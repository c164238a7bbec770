// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The module's bus address: read through the wildcard address, and change.

#include "kit/formcontext.h"

#include <QByteArray>
#include <QObject>
#include <optional>

namespace address {

class AddressPanel : public QObject {
    Q_OBJECT
public:
    AddressPanel(const kit::FormContext &ctx, QObject *parent = nullptr);

    // Click on cmdReadAdd: FA 25 02 00 00 01 99 FE to the wildcard address.
    void readAddress();
    // Click on cmdChangeID: the address in txtSetID(0) becomes the one in txtSetID(1).
    void changeAddress();

private:
    bool prepare(qint16 kind);
    std::optional<rtu::Request> changeRequestFromBoxes();
    bool onReadAddressReply(const QByteArray &reply);

    kit::FormContext ctx_;
};

} // namespace address
