// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// qt6400ctl run as a whole program to its end: its exit code and what it wrote.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace testsupport {

struct CtlRun {
    int code = -1;
    QByteArray out;
    QByteArray err;
};

inline QString ctlProgram()
{
    return qEnvironmentVariable("QT6400_CTL", QStringLiteral("qt6400ctl"));
}

// Settings come from an empty folder unless the arguments name one, so nothing of the build's
// own program folder leaks in. wrapper, when given, runs the tool (setpriv, for example).
inline CtlRun ctl(QStringList args, const QStringList &wrapper = {})
{
    static QTemporaryDir empty;
    if (!args.contains(QStringLiteral("--settings")))
        args << QStringLiteral("--settings") << empty.path();
    QProcess process;
    if (wrapper.isEmpty()) {
        process.start(ctlProgram(), args);
    } else {
        process.start(wrapper.first(), wrapper.mid(1) + QStringList{ctlProgram()} + args);
    }
    CtlRun run;
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

inline QString describe(const CtlRun &run)
{
    return QStringLiteral("exit %1\nstdout: %2\nstderr: %3")
        .arg(run.code)
        .arg(QString::fromUtf8(run.out), QString::fromUtf8(run.err));
}

} // namespace testsupport
