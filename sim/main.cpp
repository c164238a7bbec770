// SPDX-License-Identifier: GPL-3.0-or-later
// qt6400-sim: a simulated QT6400 module on a pseudo-terminal (or a serial device), for trying
// and testing the tool without hardware. See README.md beside this file.

#include "line.h"
#include "netline.h"
#include "options.h"
#include "simulator.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#include <csignal>
#include <memory>
#include <cstdio>
#include <sys/signalfd.h>
#include <unistd.h>

namespace {

// The signals that end the simulator, taken through a signalfd so the event loop handles them
// like any other input. They must be blocked before any thread starts, so that none of Qt's
// threads takes them either.
sigset_t endingSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

// A stale link (to a pty of an earlier run) is replaced; anything else at that path is kept.
bool makeLink(const QString &link, const QString &target, QString *error)
{
    const QFileInfo info(link);
    if (info.isSymLink()) {
        QFile::remove(link);
    } else if (info.exists()) {
        *error = QStringLiteral("%1 exists and is not a symbolic link; not replaced").arg(link);
        return false;
    }
    if (!QFile::link(target, link)) {
        *error = QStringLiteral("cannot make the link %1").arg(link);
        return false;
    }
    return true;
}

void removeLink(const QString &link, const QString &target)
{
    const QFileInfo info(link);
    if (!link.isEmpty() && info.isSymLink() && info.symLinkTarget() == QFileInfo(target).absoluteFilePath())
        QFile::remove(link);
}

// A pseudo-terminal, the --device, or a listening socket for --listen and --modbus-tcp.
std::unique_ptr<sim::Line> openLine(const sim::Options &options, QString *error)
{
    if (!options.listen.isEmpty() || !options.modbusTcp.isEmpty()) {
        const bool raw = !options.listen.isEmpty();
        auto net = std::make_unique<sim::NetLine>(raw ? sim::NetLine::Kind::Raw : sim::NetLine::Kind::ModbusTcp);
        if (!net->listen(raw ? options.listen : options.modbusTcp, error)) {
            *error = (raw ? QStringLiteral("--listen ") : QStringLiteral("--modbus-tcp ")) + *error;
            return nullptr;
        }
        return net;
    }
    auto line = std::make_unique<sim::Line>();
    const bool opened = options.device.isEmpty() ? line->openPty(options.baud, error)
                                                 : line->openDevice(options.device, options.baud, error);
    return opened ? std::move(line) : nullptr;
}

int fail(const QString &text)
{
    std::fprintf(stderr, "qt6400-sim: %s\n", qPrintable(text));
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    const sigset_t ending = endingSignals();
    sigprocmask(SIG_BLOCK, &ending, nullptr);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qt6400-sim"));

    QString error;
    QString help;
    const auto options = sim::parseOptions(QCoreApplication::arguments(), &error, &help);
    if (!options) {
        if (!help.isEmpty()) {
            std::fputs(qPrintable(help), stdout);
            return 0;
        }
        return fail(error + QStringLiteral(" (see --help)"));
    }
    auto modules = sim::makeModules(*options, &error);
    if (modules.empty())
        return fail(error);

    std::unique_ptr<sim::Line> opened = openLine(*options, &error);
    if (!opened)
        return fail(error);
    sim::Line &line = *opened;
    if (!options->link.isEmpty() && !makeLink(options->link, line.path(), &error))
        return fail(error);

    const int signalFd = signalfd(-1, &ending, SFD_NONBLOCK | SFD_CLOEXEC);
    if (signalFd < 0) {
        removeLink(options->link, line.path());
        return fail(QStringLiteral("signalfd failed"));
    }
    QSocketNotifier onSignal(signalFd, QSocketNotifier::Read);
    QObject::connect(&onSignal, &QSocketNotifier::activated, &app, [signalFd] {
        signalfd_siginfo info{};
        while (::read(signalFd, &info, sizeof info) == ssize_t(sizeof info)) {
        }
        QCoreApplication::exit(0);
    });
    QObject::connect(&line, &sim::Line::lost, &app, [](const QString &why) {
        std::fprintf(stderr, "qt6400-sim: line lost: %s\n", qPrintable(why));
        QCoreApplication::exit(1);
    });

    sim::Simulator simulator(*options, std::move(modules), &line);
    if (!simulator.isValid()) {
        removeLink(options->link, line.path());
        ::close(signalFd);
        return fail(QStringLiteral("timerfd failed"));
    }
    // The first line of standard output is the device, and it comes once the module answers.
    std::printf("%s\n", qPrintable(line.path()));
    std::fflush(stdout);
    const int status = app.exec();
    removeLink(options->link, line.path());
    ::close(signalFd);
    return status;
}
