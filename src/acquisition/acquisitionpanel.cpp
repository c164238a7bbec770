#include "acquisition/acquisitionpanel.h"

namespace acquisition {

AcquisitionPanel::AcquisitionPanel(const app::FormContext &ctx, QObject *parent) : QObject(parent), ctx_(ctx) {}

} // namespace acquisition
