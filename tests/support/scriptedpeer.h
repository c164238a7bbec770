// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Modules played on the master end of a pty pair, each in a thread of its own, for code that
// talks to the slave end.
//
// ScriptedPeer plays one script per request: it reads the request (requestSize bytes), then
// writes the script's hex bytes as they come, "~N" pausing N ms, so a script with pauses answers
// late or in pieces; an empty script stays silent.
//
// ChatteringPeer writes one byte every periodMs for as long as it lives, as noise, a second
// master or a device at another baud rate would, and keeps what the code under test writes.

#include "ptypair.h"

#include <QByteArray>
#include <QStringList>

#include <atomic>
#include <mutex>
#include <thread>

namespace testsupport {

class ScriptedPeer {
public:
    ScriptedPeer(PtyPair &pty, QStringList scripts, int requestSize = 8);
    ~ScriptedPeer() { join(); }
    ScriptedPeer(const ScriptedPeer &) = delete;
    ScriptedPeer &operator=(const ScriptedPeer &) = delete;

    // Returns once every script has been played (or a request failed to come in 5 s).
    void join();
    int requestsSeen() const { return requestsSeen_; }

private:
    void run();

    PtyPair &pty_;
    QStringList scripts_;
    int requestSize_;
    std::atomic<int> requestsSeen_ = 0;
    std::thread thread_;
};

class ChatteringPeer {
public:
    explicit ChatteringPeer(PtyPair &pty, int periodMs = 50, char byte = char(0x55));
    ~ChatteringPeer() { stop(); }
    ChatteringPeer(const ChatteringPeer &) = delete;
    ChatteringPeer &operator=(const ChatteringPeer &) = delete;

    void stop();
    // Everything the code under test wrote so far, and the bytes of noise sent.
    QByteArray received() const;
    int sent() const { return sent_; }

private:
    PtyPair &pty_;
    int periodMs_;
    char byte_;
    std::atomic<bool> stop_ = false;
    std::atomic<int> sent_ = 0;
    mutable std::mutex mutex_;
    QByteArray received_;
    std::thread thread_;
};

// The bytes of a hex text such as "01 04 02 ...".
QByteArray scriptBytes(const QString &hexText);

} // namespace testsupport
