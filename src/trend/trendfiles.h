// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The files of the trend window: the log files the operator picks and what reading them
// brought, and the name of the picture exported.

#include "trend/trendstore.h"
#include "kit/formcontext.h"

#include <QStringList>

namespace app {

struct OpenedLogs {
    QStringList shown;   // the names of the files read
    QStringList refused; // why each file that was not read was not, naming it
    QStringList skipped; // a line for each file with lines that are no rows: which and how many
};

// Reads the files into store, in name order: day files in name order are in time order.
OpenedLogs readLogFiles(QStringList paths, acquisition::TrendStore &store);

// Through CommonDialog1: the log files to open (empty when cancelled), and the picture's path,
// ending in .png (empty when cancelled).
QStringList chooseLogFiles(const kit::FormContext &ctx);
QString chooseExportPath(const kit::FormContext &ctx);

} // namespace app
