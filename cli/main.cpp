// SPDX-License-Identifier: GPL-3.0-or-later
// qt6400ctl: the QT6400 module from a shell. Console only: Qt Core and the core library.
#include "commands.h"
#include "session.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};
volatile std::sig_atomic_t caughtSignal = 0;

void onSignal(int number)
{
    caughtSignal = number;
    const char byte = 1;
    // Only async-signal-safe calls here; the event loop reads the byte.
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

void catchSignals()
{
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qt6400ctl"));
    catchSignals();
    ctl::Session session;
    QSocketNotifier notifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &session, [&session] {
        char drained[16];
        while (::read(signalPipe[0], drained, sizeof drained) > 0) {
        }
        session.interrupt();
    });
    const int code = ctl::runCommandLine(app.arguments(), session);
    if (code == ctl::Interrupted && caughtSignal) {
        // Ended by the signal, as the shell that sent it expects to see.
        std::signal(caughtSignal, SIG_DFL);
        std::raise(caughtSignal);
    }
    return code < 0 ? 1 : code;
}
