// SPDX-License-Identifier: GPL-3.0-or-later
#include "english.h"

#include "wire/port.h"
#include "wire/portname.h"

#include <QCoreApplication>

#include <cstring>

namespace service {

namespace {

// A service's user is given its groups by its unit, not by usermod and a new login.
const char NoPermission[] =
    "the service's user must be in the group dialout (SupplementaryGroups=dialout in its unit)";

// One text replaced for the service, found by its translation context and its source text. A null
// text stands for the shared permission message.
struct Override {
    const char *context;
    const char *source;
    const char *text;
};

// Returns an empty string when the text has no replacement. Both arguments go to strcmp, so
// neither may be null; translate checks that first.
QString overridden(const char *context, const char *source)
{
    // The %1 stays in the string for whoever asked for the translation to fill in, as in the
    // source texts.
    static const QString noPermission = QStringLiteral("No permission to open %1: ") + QLatin1String(NoPermission);
    static const Override overrides[] = {
        // The line is opened again by itself once the device is back.
        {"MSComm1", "%1 已断开，串口已关闭，重新选择串口号可再打开", "%1 was disconnected; the port is closed"},
        {"MSComm1", "没有打开 %1 的权限，请把当前用户加入 dialout 组", nullptr},
        {"DeviceAccess",
         "没有打开 %1 的权限。串口设备属于 dialout 组，请执行 sudo usermod -aG dialout $USER，然后注销并重新登录", nullptr},
    };
    for (const Override &o : overrides) {
        // The source must match to the last byte: if the wording changes where it is used, the
        // entry here has to change with it.
        if (std::strcmp(context, o.context) == 0 && std::strcmp(source, o.source) == 0)
            return o.text ? QString::fromUtf8(o.text) : noPermission;
    }
    return {};
}

} // namespace

bool EnglishTexts::install()
{
    if (!load(QStringLiteral(":/service-i18n/qt6400k_en.qm")))
        return false;
    // Qt keeps only the pointer, so this object must live as long as its texts are wanted.
    return QCoreApplication::installTranslator(this);
}

// Replacements come before the loaded translation, so they win over an entry for the same text
// there. They take no account of disambiguation or n.
QString EnglishTexts::translate(const char *context, const char *source, const char *disambiguation, int n) const
{
    if (context && source) {
        const QString text = overridden(context, source);
        if (!text.isEmpty())
            return text;
    }
    return QTranslator::translate(context, source, disambiguation, n);
}

// Only a permission failure gets the service's own wording; for every other failure why is passed
// on unchanged.
QString openFailureText(const rtu::Port &port, const QString &name, const QString &settingsFolder,
                        const QString &why)
{
    if (port.failure() != rtu::LinkFailure::NoPermission)
        return why;
    return QStringLiteral("cannot open %1: permission denied; %2")
        .arg(rtu::portDescription(name, settingsFolder), QLatin1String(NoPermission));
}

} // namespace service
