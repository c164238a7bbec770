// SPDX-License-Identifier: GPL-3.0-or-later
#include "simprocess.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include <signal.h>

namespace testsupport {

// Starts the simulator, takes the first line of its standard output as the device path, and ends
// it on stop() or destruction. An empty devicePath() tells the caller that the start failed or no
// line came in time.
QString SimProcess::executable()
{
    return qEnvironmentVariable("QT6400_SIM", QStringLiteral("qt6400-sim"));
}

SimProcess::SimProcess(const QStringList &args, int timeoutMs)
{
    process_.setProgram(executable());
    process_.setArguments(args);
    process_.start();
    if (!process_.waitForStarted(timeoutMs))
        return;
    QElapsedTimer clock;
    clock.start();
    // Output can arrive in pieces, so this waits for a whole line, and gives up early if the
    // process exits.
    while (!process_.canReadLine() && clock.elapsed() < timeoutMs
           && process_.state() == QProcess::Running)
        process_.waitForReadyRead(int(timeoutMs - clock.elapsed()));
    if (process_.canReadLine())
        device_ = QString::fromLocal8Bit(process_.readLine()).trimmed();
}

SimProcess::~SimProcess()
{
    stop();
}

bool SimProcess::isRunning() const
{
    return process_.state() == QProcess::Running;
}

// A process that has already ended is not signalled, and its own exit code is returned; a crash or
// a forced kill gives -1.
int SimProcess::stop(int timeoutMs)
{
    if (process_.state() != QProcess::NotRunning) {
        ::kill(pid_t(process_.processId()), SIGTERM);
        if (!process_.waitForFinished(timeoutMs)) {
            process_.kill();
            process_.waitForFinished(timeoutMs);
            return -1;
        }
    }
    return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
}

QString SimProcess::errorOutput()
{
    return QString::fromLocal8Bit(process_.readAllStandardError());
}

} // namespace testsupport
