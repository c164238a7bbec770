// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/signalcatcher.h"

#include <QSocketNotifier>

#include <csignal>
#include <iterator>

#if defined(Q_OS_UNIX)
#include <fcntl.h>
#include <unistd.h>
#endif

namespace rtu {

namespace {

#if defined(Q_OS_UNIX)

// Global because a signal handler gets no object to work on; -1 means that no catcher runs in the
// process.
int pipeEnds[2] = {-1, -1};
volatile std::sig_atomic_t lastStop = 0;

// The signals a catcher takes over, and what they did before, for its end.
constexpr int Caught[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
struct sigaction before[std::size(Caught)];

// Runs in signal context. SIGHUP is left out of lastStop, as it never asks for an end.
void onSignal(int number)
{
    if (number != SIGHUP)
        lastStop = number;
    // Only async-signal-safe calls here; the event loop reads the byte.
    const char byte = char(number);
    // The pipe does not block, so a full one loses the byte instead of hanging the handler;
    // lastStop is set by then.
    [[maybe_unused]] const ssize_t written = ::write(pipeEnds[1], &byte, 1);
}

void handle(int number, void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(number, &action, nullptr);
}

void keepBefore()
{
    // A null new action only reads the present one; before[i] belongs to Caught[i], and putBack()
    // relies on that order.
    for (size_t i = 0; i < std::size(Caught); ++i)
        sigaction(Caught[i], nullptr, &before[i]);
}

void putBack()
{
    for (size_t i = 0; i < std::size(Caught); ++i)
        sigaction(Caught[i], &before[i], nullptr);
}

#endif

} // namespace

SignalCatcher::SignalCatcher(QObject *parent) : QObject(parent) {}

#if defined(Q_OS_UNIX)

SignalCatcher::~SignalCatcher()
{
    // A catcher that never started must leave the pipe and handlers alone, as they may be
    // another's.
    if (!notifier_)
        return;
    // The handlers go first, so that no signal writes to a closed descriptor; the notifier goes
    // before the descriptor it watches.
    putBack();
    notifier_.reset();
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    pipeEnds[0] = pipeEnds[1] = -1;
    lastStop = 0;
}

bool SignalCatcher::start(Program program)
{
    // The pipe is made only when the first two tests find no catcher running.
    if (notifier_ || pipeEnds[0] >= 0 || ::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    notifier_ = std::make_unique<QSocketNotifier>(pipeEnds[0], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &SignalCatcher::drain);
    // Must come before the first handle(), or putBack() would restore this class's own handlers.
    keepBefore();
    for (const int number : {SIGINT, SIGTERM})
        handle(number, onSignal);
    if (program == Program::Service) {
        handle(SIGHUP, onSignal);
        handle(SIGPIPE, SIG_IGN);
    }
    return true;
}

void SignalCatcher::drain()
{
    char caught[16];
    ssize_t n = 0;
    // Reads until the pipe is empty, when the non-blocking read fails and ends the loop. Each byte
    // gives one signal, so two quick SIGINTs emit stopAsked() twice.
    while ((n = ::read(pipeEnds[0], caught, sizeof caught)) > 0) {
        for (ssize_t i = 0; i < n; ++i) {
            if (caught[i] == SIGHUP)
                emit reopenAsked();
            else
                emit stopAsked();
        }
    }
}

int SignalCatcher::stopSignal() const
{
    // lastStop is shared by the process, so a catcher that is not running answers 0.
    return notifier_ ? int(lastStop) : 0;
}

#else

SignalCatcher::~SignalCatcher() = default;

bool SignalCatcher::start(Program)
{
    return false;
}

void SignalCatcher::drain() {}

int SignalCatcher::stopSignal() const
{
    return 0;
}

#endif

void SignalCatcher::endByStopSignal() const
{
    const int number = stopSignal();
    if (number == 0)
        return;
    // With onSignal() still in place, raise() would only be caught again and the program would go
    // on.
    std::signal(number, SIG_DFL);
    std::raise(number);
}

} // namespace rtu
