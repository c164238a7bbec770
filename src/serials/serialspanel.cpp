#include "serials/serialspanel.h"

namespace serials {

SerialsPanel::SerialsPanel(const app::FormContext &ctx, QObject *parent) : QObject(parent), ctx_(ctx) {}

} // namespace serials
