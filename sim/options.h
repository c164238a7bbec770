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
    int address = 1;
    int baud = 19200;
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

// Parses arguments (argv[0] first); on a bad value *error says which, on --help *help holds
// the usage text.
std::optional<Options> parseOptions(const QStringList &arguments, QString *error, QString *help);

} // namespace sim
