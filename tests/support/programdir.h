// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A temporary program folder with the settings files a test gives it.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace testsupport {

class ProgramDir {
public:
    bool isValid() const { return dir_.isValid(); }
    QString path() const { return dir_.path(); }
    QString file(const QString &name) const { return QDir(dir_.path()).filePath(name); }

    bool write(const QString &name, const QByteArray &content) const
    {
        QFile f(file(name));
        return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
    }
    QByteArray read(const QString &name) const
    {
        QFile f(file(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    bool exists(const QString &name) const { return QFile::exists(file(name)); }
    // Tests run as root, where permissions stop nothing: a folder in the file's place makes
    // it impossible to write.
    bool blockWith(const QString &name) const { return QDir(dir_.path()).mkpath(name); }

    // comm.set, ModSet.set and a ports.set that maps port number `port` to `device`.
    void writeDefaults(int port, const QString &device, int baud = 19200,
                       const QByteArray &modSet = "1,1,2,2\r\n") const
    {
        write(QStringLiteral("comm.set"), QByteArray::number(port) + ',' + QByteArray::number(baud) + "\r\n");
        write(QStringLiteral("ModSet.set"), modSet);
        write(QStringLiteral("ports.set"), QByteArray::number(port) + ',' + device.toLocal8Bit() + "\r\n");
    }

private:
    QTemporaryDir dir_;
};

} // namespace testsupport
