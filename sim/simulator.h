// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The simulated modules of one bus on one line: bytes in, frames, replies shaped by the faults,
// bytes out at the pace of the line, and each module's tables and bus address kept on disk
// after every change.

#include "faults.h"
#include "framer.h"
#include "line.h"
#include "module.h"
#include "options.h"
#include "transmitter.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QTimer>

#include <memory>
#include <vector>

namespace sim {

// The module the options describe, with its tables and address loaded from (or first
// written to) their files; nothing and *error when a file cannot be read or written.
std::unique_ptr<Module> makeModule(const Options &options, QString *error);
// One module per address of the options, each with its own files and seed; nothing when one
// of them cannot be made.
std::vector<std::unique_ptr<Module>> makeModules(const Options &options, QString *error);

// "address=N" files.
std::optional<int> readState(const QString &path);
bool writeState(const QString &path, int address, QString *error);

class Simulator : public QObject {
    Q_OBJECT
public:
    Simulator(const Options &options, std::vector<std::unique_ptr<Module>> modules, Line *line);

    // False when the line cannot be timed; the simulator sends nothing then.
    bool isValid() const { return transmitter_.isValid(); }

private:
    void received(const QByteArray &bytes);
    bool atOwnSpeed(const QByteArray &bytes);
    void handle(const QByteArray &frame);
    void log(const char *direction, const QByteArray &bytes) const;

    Options options_;
    std::vector<std::unique_ptr<Module>> modules_;
    Line *line_;
    Framer framer_;
    Transmitter transmitter_;
    QTimer silence_;
    QElapsedTimer clock_;
    int faulted_ = 0;
};

} // namespace sim
