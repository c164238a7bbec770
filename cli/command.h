// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the commands share: the checks of their options and the output format.

#include "args.h"
#include "output.h"
#include "session.h"

#include <QStringList>
#include <optional>

namespace ctl {

// Says which given options the command does not take; false when there is any.
bool onlyOptions(const Args &args, const QString &command, const QStringList &allowed);
// --format, else a table on a terminal and CSV elsewhere.
std::optional<Format> formatOf(Args &args);
// Says the usage problem on standard error and returns Usage.
int usageError(const QString &message);
// The usage line alone, after a message said what was wrong; returns Usage.
int usageHint();
// The higher of two exit codes: a port failure over bad replies over no reply over success.
int worse(int a, int b);
// Sensors per channel from ModSet.set when it holds a usable number, else 16.
int defaultCount(const Session &session, int highest);

int runRead(Args &args, Session &session);
int runSerials(Args &args, Session &session);
int runAddress(Args &args, Session &session);
int runScan(Args &args, Session &session);
int runPorts(Args &args, const QString &settingsFolder);

} // namespace ctl
