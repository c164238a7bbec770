// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The module simulator qt6400-sim as a child process on a new pseudo-terminal.

#include <QProcess>
#include <QString>
#include <QStringList>

namespace testsupport {

class SimProcess {
public:
    // Starts qt6400-sim (the build's, from QT6400_SIM) with args and waits for the device path
    // it prints once it answers.
    explicit SimProcess(const QStringList &args = {}, int timeoutMs = 5000);
    ~SimProcess();

    bool isRunning() const;
    QString devicePath() const { return device_; }
    // SIGTERM, then wait for the exit; returns the exit code.
    int stop(int timeoutMs = 5000);
    QString errorOutput();

    static QString executable();

private:
    QProcess process_;
    QString device_;
};

} // namespace testsupport
