// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Runs of qt6400ctl as a whole program: exit code and both outputs.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace {

struct Run {
    int code = -1;
    QByteArray out;
    QByteArray err;
};

QString ctlProgram()
{
    return qEnvironmentVariable("QT6400_CTL", QStringLiteral("qt6400ctl"));
}

// Runs the tool to its end. Settings come from an empty folder unless the arguments name one,
// so nothing of the build's own program folder leaks in.
Run ctl(QStringList args, const QStringList &wrapper = {})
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
    Run run;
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

QString describe(const Run &run)
{
    return QStringLiteral("exit %1\nstdout: %2\nstderr: %3")
        .arg(run.code)
        .arg(QString::fromUtf8(run.out), QString::fromUtf8(run.err));
}

} // namespace
