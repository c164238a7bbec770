// SPDX-License-Identifier: GPL-3.0-or-later
// qt6400ctl: the QT6400 module from a shell. Console only: Qt Core and the core library.
#include "commands.h"
#include "session.h"

#include "console/signalcatcher.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qt6400ctl"));
    // Without the catcher the signals keep their default action, which ends the tool too.
    rtu::SignalCatcher catcher;
    catcher.start(rtu::SignalCatcher::Program::Tool);
    ctl::Session session;
    QObject::connect(&catcher, &rtu::SignalCatcher::stopAsked, &session, &ctl::Session::interrupt);
    const int code = ctl::runCommandLine(app.arguments(), session);
    // Ended by the signal, as the shell that sent it expects to see.
    if (code == ctl::Interrupted)
        catcher.endByStopSignal();
    return code < 0 ? 1 : code;
}
