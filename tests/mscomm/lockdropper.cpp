// SPDX-License-Identifier: GPL-3.0-or-later
// A second program on the line for tst_serialcomm: it opens a fresh pty through the serial
// component, prints the device, lets the pty's own ends go (a peer that goes away) and then
// ends the port the way its argument names ("lost", "closed", "destroyed"). Its removal of
// lock files is slowed down, so that a device given up before its lock would be seen by the
// test as a fresh pty that another program still holds.
#include "mscomm/serialcomm.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

// Qt removes a serial lock file with unlink(); this program's own definition takes its place.
extern "C" int unlink(const char *path)
{
    if (std::strstr(path, "/LCK.."))
        ::usleep(400 * 1000);
    return ::unlinkat(AT_FDCWD, path, 0);
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString how = argc > 1 ? QString::fromLatin1(argv[1]) : QStringLiteral("lost");
    int master = -1;
    int slave = -1;
    char name[256] = {};
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0)
        return 2;
    QTemporaryDir dir;
    QFile map(dir.filePath(QStringLiteral("ports.set")));
    if (!map.open(QIODevice::WriteOnly) || map.write(QByteArray("1,") + name + "\n") < 0 || !map.flush())
        return 2;
    map.close();

    auto *port = new rtu::SerialComm;
    port->setProgramDir(dir.path());
    port->setPortOpen(true);
    if (!port->portOpen()) {
        std::fprintf(stderr, "%s\n", qPrintable(port->lastOpenError()));
        return 3;
    }
    std::printf("%s\n", name);
    std::fflush(stdout);

    ::close(slave);
    ::close(master);
    if (how == QLatin1String("closed")) {
        port->setPortOpen(false);
    } else if (how == QLatin1String("destroyed")) {
        delete port;
        port = nullptr;
    } else {
        QObject::connect(port, &rtu::SerialComm::portLost, &app, &QCoreApplication::quit);
        port->setRThreshold(1);
        QTimer::singleShot(5000, &app, [] { QCoreApplication::exit(4); });
        if (app.exec() != 0)
            return 4;
    }
    delete port;
    return 0;
}
