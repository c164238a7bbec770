// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the console programs (qt6400ctl, qt6400d) share: the signals that end them or have them
// reopen their files, seen in the event loop rather than in a handler. On POSIX systems through
// a self-pipe; elsewhere start() says false and the signals keep their default action (a
// Windows console would come in here through SetConsoleCtrlHandler).

#include <QObject>
#include <memory>

class QSocketNotifier;

namespace rtu {

class SignalCatcher : public QObject {
    Q_OBJECT
public:
    // Tool: SIGINT and SIGTERM end it, and a write to a closed pipe ends it as it ends any
    // filter (qt6400ctl ... | head). Service: SIGHUP also asks for the files to be reopened,
    // and a write to a closed pipe or socket only fails.
    enum class Program { Tool, Service };

    explicit SignalCatcher(QObject *parent = nullptr);
    // Gives the signals back what they did before.
    ~SignalCatcher() override;

    // Catches the program's signals, restarting the system calls they interrupt. False, with
    // nothing changed, when the pipe cannot be made or another catcher runs in the process.
    bool start(Program program);

    // The number of the last signal that asked the program to end; 0 before any.
    int stopSignal() const;
    // Ends the program by that signal's default action, as the shell that sent it expects;
    // returns only when no such signal came.
    void endByStopSignal() const;

signals:
    void stopAsked();
    void reopenAsked();

private:
    void drain();

    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace rtu
