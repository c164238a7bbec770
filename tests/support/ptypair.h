// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A real pseudo-terminal pair: the code under test opens slavePath() as its serial device, the
// test plays the module on the master end. Both ends are in raw mode, so every byte passes
// unchanged (no 0x0A to 0x0D 0x0A).

#include <QByteArray>
#include <QString>

namespace testsupport {

class PtyPair {
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair &) = delete;
    PtyPair &operator=(const PtyPair &) = delete;

    bool isValid() const { return master_ >= 0; }
    QString slavePath() const { return slavePath_; }
    // For a test that plays the module from its event loop (a QSocketNotifier on it).
    int masterFd() const { return master_; }

    // Writes on the module's side.
    bool write(const QByteArray &bytes);
    // Reads what the code under test sent, waiting up to timeoutMs for the first byte and then
    // until the line has been quiet for quietMs.
    QByteArray read(int timeoutMs = 1000, int quietMs = 30);
    // Reads exactly n bytes or gives up after timeoutMs.
    QByteArray readExactly(int n, int timeoutMs = 1000);

    // The module side goes away, as an unplugged adapter: the slave end sees a hang-up.
    void closeMaster();

private:
    int master_ = -1;
    int keepSlave_ = -1; // held open so the master never sees EIO while the tester closes
    QString slavePath_;
};

} // namespace testsupport
