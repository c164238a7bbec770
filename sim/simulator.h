#pragma once
// One simulated module on one line: bytes in, frames, replies shaped by the faults, bytes out,
// and the tables and bus address kept on disk after every change.

#include "faults.h"
#include "framer.h"
#include "line.h"
#include "module.h"
#include "options.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QTimer>

#include <memory>

namespace sim {

// The module the options describe, with its tables and address loaded from (or first
// written to) their files; nothing and *error when a file cannot be read or written.
std::unique_ptr<Module> makeModule(const Options &options, QString *error);

// "address=N" files.
std::optional<int> readState(const QString &path);
bool writeState(const QString &path, int address, QString *error);

class Simulator : public QObject {
    Q_OBJECT
public:
    Simulator(const Options &options, std::unique_ptr<Module> module, Line *line);

private:
    void received(const QByteArray &bytes);
    void handle(const QByteArray &frame);
    void send(const QList<Piece> &pieces);
    void nextPiece();
    void log(const char *direction, const QByteArray &bytes) const;

    Options options_;
    std::unique_ptr<Module> module_;
    Line *line_;
    Framer framer_;
    QTimer silence_;
    QTimer pacer_;
    QList<Piece> queue_;
    QElapsedTimer clock_;
    int faulted_ = 0;
};

} // namespace sim
