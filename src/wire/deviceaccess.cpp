// SPDX-License-Identifier: GPL-3.0-or-later
#include "wire/deviceaccess.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace rtu {

namespace {

// The operator's texts, translated in one context; the Chinese is the source text.
struct Text {
    Q_DECLARE_TR_FUNCTIONS(DeviceAccess)
};

} // namespace

// The checks go from existence to kind to permission and the first that fails decides, so a
// missing device is never reported as a permission problem.
DeviceAccess deviceAccess(const QString &name)
{
#ifdef Q_OS_WIN
    // Nothing is looked up here, so on Windows a port that does not exist is found out by the open
    // itself.
    Q_UNUSED(name);
    return DeviceAccess::Usable;
#else
    const QString path = QFileInfo(name).canonicalFilePath();
    struct stat info {};
    // A dangling link has an empty canonical path; any failure of stat(), whatever its cause,
    // counts as Missing too.
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0)
        return DeviceAccess::Missing;
    if (!S_ISCHR(info.st_mode))
        return DeviceAccess::NotSerial;
    // Both rights are needed at once: a device that may only be read is NoPermission.
    if (::access(QFile::encodeName(path).constData(), R_OK | W_OK) != 0)
        return DeviceAccess::NoPermission;
    return DeviceAccess::Usable;
#endif
}

QString deviceAccessText(const QString &name, DeviceAccess access)
{
    switch (access) {
    case DeviceAccess::Usable:
        return {};
    case DeviceAccess::Missing:
        return Text::tr("设备 %1 不存在").arg(name);
    case DeviceAccess::NotSerial:
        return Text::tr("%1 不是串行设备").arg(name);
    case DeviceAccess::NoPermission:
        return Text::tr("没有打开 %1 的权限。串口设备属于 dialout 组，请执行 "
                              "sudo usermod -aG dialout $USER，然后注销并重新登录").arg(name);
    }
    return {};
}

} // namespace rtu
