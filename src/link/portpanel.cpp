/*
 * Holds its own copy of the context it is given; a parent, if passed, owns the panel.
 */
#include "link/portpanel.h"

namespace rtu {

PortPanel::PortPanel(const app::FormContext &ctx, QObject *parent) : QObject(parent), ctx_(ctx) {}

void PortPanel::configureAtStartup() {}
void PortPanel::selectPortEntry(int) {}
void PortPanel::portSelected(int) {}
void PortPanel::saveSettings() {}
void PortPanel::OpenOnComm() {}

} // namespace rtu
