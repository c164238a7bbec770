#include "link/commsettings.h"

namespace rtu {

std::optional<CommSettings> readCommSettings(const QString &) { return std::nullopt; }
std::optional<CommSettings> parseCommSettings(const QByteArray &) { return std::nullopt; }
bool writeCommSettings(const QString &, const CommSettings &) { return false; }
QByteArray formatCommSettings(const CommSettings &) { return {}; }
QMap<int, QString> parsePortMap(const QByteArray &) { return {}; }
QMap<int, QString> readPortMap(const QString &) { return {}; }
QString deviceForPort(int n, const QMap<int, QString> &) { return QStringLiteral("/dev/ttyS%1").arg(n - 1); }

} // namespace rtu
