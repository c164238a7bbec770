// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The tool's end of a qt6400-sim line, opened the way a serial program opens it: raw termios,
// no line discipline, so bytes pass as they are.

#include <QByteArray>
#include <QList>
#include <QString>

namespace simtest {

class SimPort {
public:
    explicit SimPort(const QString &device);
    ~SimPort();
    SimPort(const SimPort &) = delete;
    SimPort &operator=(const SimPort &) = delete;

    bool isOpen() const { return fd_ >= 0; }
    void close();
    // Sets the line to baud, as a serial program does with cfsetspeed.
    bool setSpeed(int baud);
    bool write(const QByteArray &bytes);
    // Exactly n bytes, or what came before timeoutMs ran out.
    QByteArray readExactly(int n, int timeoutMs = 2000);
    // n bytes as readExactly gives them, with when the first came (ms after the call) and in
    // how many pieces they came, a piece ending where pieceGapMs or more passed between bytes.
    struct Arrival {
        QByteArray bytes;
        qint64 firstMs = -1;
        int pieces = 0;
        qint64 firstUs = -1; // the same moments in microseconds, for the line's pace
        qint64 lastUs = -1;
    };
    Arrival readTimed(int n, int timeoutMs, int pieceGapMs);
    // The request, then its reply of n bytes.
    QByteArray ask(const QByteArray &request, int n, int timeoutMs = 2000);

private:
    int fd_ = -1;
};

} // namespace simtest
