#pragma once
// Single-channel register read, its counter loop, the reading decoder and the ten-channel read.

#include "app/formcontext.h"

#include <QObject>

namespace acquisition {

class AcquisitionPanel : public QObject {
    Q_OBJECT
public:
    AcquisitionPanel(const app::FormContext &ctx, QObject *parent = nullptr);

private:
    app::FormContext ctx_;
};

} // namespace acquisition
