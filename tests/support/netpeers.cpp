// SPDX-License-Identifier: GPL-3.0-or-later
#include "netpeers.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <signal.h>

namespace testsupport {

// Runs outside programs as child processes and returns once they accept TCP connections on
// loopback. Each constructor takes a port from freePort(), builds a command line and passes both
// to launch(), which starts the program and polls the port through waitForListener(). The base
// class then owns the process: stop() ends it, and the base destructor calls stop() too. Ser2net
// also keeps its port and configuration file, so start() can bring it back at the same address.
quint16 freePort()
{
    QTcpServer probe;
    // Port 0 lets the system choose; a result of 0 means that no port could be had.
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    // The number is read while the probe still listens; the probe closes on return, which lets the
    // program bind the port.
    return probe.serverPort();
}

bool waitForListener(quint16 port, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        if (socket.waitForConnected(200)) {
            socket.disconnectFromHost();
            return true;
        }
        // A refused loopback connection fails at once, so without this pause the loop would spin.
        QThread::msleep(20);
    }
    return false;
}

bool PeerProcess::launch(const QString &program, const QStringList &arguments, quint16 port)
{
    port_ = port;
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start(program, arguments);
    // The last check catches a program that exited although something answered on its port.
    return process_.waitForStarted(5000) && waitForListener(port) && isRunning();
}

// A program stalled by SIGSTOP does not act on SIGTERM until it goes on, so after 5 s it is killed
// with SIGKILL, which a stopped process cannot hold off.
void PeerProcess::stop()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    ::kill(pid_t(process_.processId()), SIGTERM);
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

void PeerProcess::signal(int number)
{
    // Without a process the id is 0, and kill(0, ...) would signal the test's own process group.
    if (process_.state() == QProcess::Running)
        ::kill(pid_t(process_.processId()), number);
}

QString PeerProcess::output()
{
    return QString::fromLocal8Bit(process_.readAll());
}

Ser2net::Ser2net(const QString &device, Tuning tuning) : wanted_(freePort())
{
    QFile config(configFile());
    if (!config.open(QIODevice::WriteOnly))
        return;
    const bool prompt = tuning == Tuning::Prompt;
    config.write(QStringLiteral("%YAML 1.1\n---\n"
                                "connection: &module\n"
                                "  accepter: %1,127.0.0.1,%2\n"
                                "  connector: serialdev,%3,19200n81,local\n"
                                "  options:\n"
                                "    kickolduser: false\n"
                                "%4")
                     .arg(prompt ? QStringLiteral("tcp(nodelay)") : QStringLiteral("tcp"))
                     .arg(wanted_)
                     .arg(device, prompt ? QStringLiteral("    chardelay: false\n") : QString())
                     .toLocal8Bit());
    // Closing flushes the text to disk before ser2net reads it.
    config.close();
    start();
}

bool Ser2net::start()
{
    // -n: in the foreground; -u: no UUCP lock, which the tests' ptys need not have.
    return launch(QStringLiteral("ser2net"), {QStringLiteral("-n"), QStringLiteral("-u"), QStringLiteral("-c"), configFile()},
                  wanted_);
}

MisbehavingPeer::MisbehavingPeer(Way way)
{
    const quint16 port = freePort();
    launch(QStringLiteral("/usr/bin/python3"),
           {QStringLiteral(QT6400_TEST_SUPPORT_DIR "/misbehavingpeer.py"), QString::number(port),
            way == Way::Reset ? QStringLiteral("reset") : QStringLiteral("flood")},
           port);
}

Socat::Socat(const QString &device, bool nodelay)
{
    const quint16 port = freePort();
    const QString listen = QStringLiteral("TCP-LISTEN:%1,bind=127.0.0.1,reuseaddr,fork,max-children=1%2")
                               .arg(port)
                               .arg(nodelay ? QStringLiteral(",nodelay") : QString());
    launch(QStringLiteral("socat"),
           {QStringLiteral("-t"), QStringLiteral("0.01"), listen, QStringLiteral("FILE:%1,raw,echo=0,b19200").arg(device)},
           port);
}

PymodbusServer::PymodbusServer(const QMap<int, quint16> &registers, int unit, bool otherTransaction, bool otherUnit)
{
    // JSON keys are strings, so register 4 with value 250 is passed as {"4":250}.
    QJsonObject values;
    for (auto it = registers.begin(); it != registers.end(); ++it)
        values.insert(QString::number(it.key()), it.value());
    QStringList arguments{QStringLiteral(QT6400_TEST_SUPPORT_DIR "/modbusserver.py")};
    const quint16 port = freePort();
    arguments << QString::number(port) << QString::number(unit)
              << QString::fromUtf8(QJsonDocument(values).toJson(QJsonDocument::Compact));
    if (otherTransaction)
        arguments << QStringLiteral("--other-transaction");
    if (otherUnit)
        arguments << QStringLiteral("--other-unit");
    // The system's python has pymodbus; another one first on PATH may not.
    launch(QStringLiteral("/usr/bin/python3"), arguments, port);
}

} // namespace testsupport
