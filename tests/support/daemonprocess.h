// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// qt6400d (the build's, from QT6400D) as a child process with a configuration of the test's,
// its standard error kept.

#include <QProcess>
#include <QString>
#include <QStringList>

#include <signal.h>

namespace testsupport {

class DaemonProcess {
public:
    static QString executable() { return qEnvironmentVariable("QT6400D", QStringLiteral("qt6400d")); }

    // wrapper: a command the daemon runs under, e.g. setpriv with another user.
    explicit DaemonProcess(const QString &config, const QStringList &wrapper = {})
    {
        const QStringList args{QStringLiteral("--config"), config};
        if (wrapper.isEmpty()) {
            process_.setProgram(executable());
            process_.setArguments(args);
        } else {
            process_.setProgram(wrapper.first());
            process_.setArguments(wrapper.mid(1) + QStringList{executable()} + args);
        }
        process_.start();
        process_.waitForStarted(3000);
    }
    ~DaemonProcess() { stop(SIGKILL); }
    DaemonProcess(const DaemonProcess &) = delete;
    DaemonProcess &operator=(const DaemonProcess &) = delete;

    bool isRunning() const { return process_.state() == QProcess::Running; }
    void signal(int number) { ::kill(pid_t(process_.processId()), number); }
    // The exit code after the signal; -1 when it did not end by itself.
    int stop(int number = SIGTERM)
    {
        if (!isRunning())
            return exitCode();
        signal(number);
        if (!process_.waitForFinished(10000)) {
            process_.kill();
            process_.waitForFinished(2000);
            return -1;
        }
        return exitCode();
    }
    // Waits for the daemon to end by itself.
    int wait(int timeoutMs = 10000)
    {
        if (isRunning() && !process_.waitForFinished(timeoutMs))
            return -1;
        return exitCode();
    }
    int exitCode() const { return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1; }
    QString said()
    {
        said_ += QString::fromUtf8(process_.readAllStandardError());
        return said_;
    }
    QString output() { return QString::fromUtf8(process_.readAllStandardOutput()); }

private:
    QProcess process_;
    QString said_;
};

} // namespace testsupport

namespace testsupport {

// Pieces of a qt6400d.toml: a line with its modules, a module.
inline QString lineToml(const QString &name, const QString &port, const QString &modules, int timeoutMs = 100)
{
    return QStringLiteral("[[line]]\nname = \"%1\"\nport = \"%2\"\ntimeout_ms = %3\n%4").arg(name, port).arg(timeoutMs).arg(modules);
}

inline QString moduleToml(int address, const QString &channels, int count, int intervalMs)
{
    return QStringLiteral("[[line.module]]\naddress = %1\nchannels = \"%2\"\ncount = %3\ninterval_ms = %4\n")
        .arg(address).arg(channels).arg(count).arg(intervalMs);
}

} // namespace testsupport
