#include "app/modulesettings.h"

namespace app {

std::optional<ModuleSettings> readModuleSettings(const QString &) { return std::nullopt; }
std::optional<ModuleSettings> parseModuleSettings(const QByteArray &) { return std::nullopt; }
QByteArray formatModuleSettings(const ModuleSettings &) { return {}; }
bool writeModuleSettings(const QString &, const ModuleSettings &) { return false; }

} // namespace app
