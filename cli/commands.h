// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The commands of qt6400ctl. Each returns its exit code (see Exit).

#include <QString>
#include <QStringList>

namespace ctl {

class Session;

// The whole run: the command line, the settings, the port and the command.
int runCommandLine(const QStringList &arguments, Session &session);

QString usageLine();
QString helpText();

} // namespace ctl
