// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Small file helpers of the tests that check files and their modes directly.

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QString>

namespace testsupport {

// Owner, group and other bits only: Qt's "user" bits repeat the owner's for the owner.
inline QFile::Permissions fileMode(const QString &path)
{
    return QFileInfo(path).permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
}

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

} // namespace testsupport
