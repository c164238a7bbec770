// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// qt6400d (the build's, from QT6400D) as a child process with a configuration of the test's,
// its standard error kept.

#include <QProcess>
#include <QString>

#include <signal.h>

namespace testsupport {

inline QString daemonProgram()
{
    return qEnvironmentVariable("QT6400D", QStringLiteral("qt6400d"));
}

class DaemonProcess {
public:
    explicit DaemonProcess(const QString &config)
    {
        process_.setProgram(daemonProgram());
        process_.setArguments({QStringLiteral("--config"), config});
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
    int exitCode() const { return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1; }
    QString said()
    {
        said_ += QString::fromUtf8(process_.readAllStandardError());
        return said_;
    }

private:
    QProcess process_;
    QString said_;
};

} // namespace testsupport
