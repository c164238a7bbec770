// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The monitor's rows taken out of the window: saved as a text file, or copied as text.

#include "monitor/trafficmodel.h"
#include "kit/commondialog.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace app {

// Asks through dialog for the file to save to, starting in folder; a bare name lands in
// folder, and a name without an extension gets .txt. Empty when cancelled.
QString chooseTrafficFile(kit::CommonDialog &dialog, const QString &folder);
// The rows the model shows as a file: UTF-8 with its byte-order mark, so that a spreadsheet
// reads the Chinese columns right; the header, then a line per row, each ended by CR LF.
QByteArray trafficFileText(const TrafficModel &model);
// These rows, in their order in the model, a line each.
QString rowsText(const TrafficModel &model, QList<int> rows);

} // namespace app
