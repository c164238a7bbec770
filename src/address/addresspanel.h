#pragma once
// The module's bus address: read through the wildcard address, and change.

#include "app/formcontext.h"

#include <QObject>

namespace address {

class AddressPanel : public QObject {
    Q_OBJECT
public:
    AddressPanel(const app::FormContext &ctx, QObject *parent = nullptr);

private:
    app::FormContext ctx_;
};

} // namespace address
