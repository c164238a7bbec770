#include "app/modulesettingspanel.h"

namespace app {

ModuleSettingsPanel::ModuleSettingsPanel(const FormContext &ctx, UserTable &users, QObject *parent)
    : QObject(parent), ctx_(ctx), users_(users)
{
}

} // namespace app
