#include "address/addresspanel.h"

namespace address {

AddressPanel::AddressPanel(const app::FormContext &ctx, QObject *parent) : QObject(parent), ctx_(ctx) {}

} // namespace address
