#pragma once
// Serial numbers: read and save, import, write, manual read-in and auto search.

#include "app/formcontext.h"

#include <QObject>

namespace serials {

class SerialsPanel : public QObject {
    Q_OBJECT
public:
    SerialsPanel(const app::FormContext &ctx, QObject *parent = nullptr);

private:
    app::FormContext ctx_;
};

} // namespace serials
