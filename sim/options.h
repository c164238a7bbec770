// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The simulator's command line.

#include "faults.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace sim {

struct PinnedReading {
    int channel = 0;
    int position = 0;
    int hundredths = 0;
    bool absent = false;
};

struct Options {
    QString device;   // an existing serial device; empty: a new pseudo-terminal
    QString link;     // a symbolic link made to the device while the simulator runs
    // Serve on TCP instead of a serial line: HOST:PORT (port 0: any free one).
    QString listen;   // raw RTU over TCP
    QString modbusTcp; // Modbus TCP (MBAP)
    QList<int> addresses{1}; // one module per address, in the order given
    int baud = 19200;
    bool pace = false;       // send at the baud rate instead of all at once
    int turnaroundMs = 5;    // with pace: before a reply's first byte
    bool checkBaud = true;   // on a pseudo-terminal: ignore requests at another line speed
    int channels = 10;
    quint64 seed = 1;
    int fill = 16;    // positions filled per channel in generated tables
    QString serials;  // the tables' file
    QString state;    // the file that keeps the bus address
    std::optional<QByteArray> attach;
    int driftHundredths = 50;
    QList<PinnedReading> readings;
    Faults faults;
    bool verbose = false;
};

// The file of the module at address when the bus holds several: FILE.<address>; with one
// module the file itself.
QString moduleFile(const QString &file, int address, bool several);

// Parses arguments (argv[0] first); on a bad value *error says which, on --help *help holds
// the usage text.
std::optional<Options> parseOptions(const QStringList &arguments, QString *error, QString *help);

} // namespace sim
