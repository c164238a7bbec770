// SPDX-License-Identifier: GPL-3.0-or-later
#include "scriptedpeer.h"

#include <chrono>

namespace testsupport {

// Plays the modules on threads that read and write the master end of a PtyPair. ScriptedPeer takes
// its scripts in order and ends early when a request stays incomplete, while ChatteringPeer runs
// until stop() sets its flag. Both join their thread in the destructor, because the thread uses
// the object's members and the pair, which has to outlive it.
QByteArray scriptBytes(const QString &hexText)
{
    return QByteArray::fromHex(hexText.toLatin1());
}

ScriptedPeer::ScriptedPeer(PtyPair &pty, QStringList scripts, int requestSize)
    : pty_(pty), scripts_(std::move(scripts)), requestSize_(requestSize)
{
    thread_ = std::thread([this] { run(); });
}

void ScriptedPeer::join()
{
    if (thread_.joinable())
        thread_.join();
}

void ScriptedPeer::run()
{
    for (const QString &script : std::as_const(scripts_)) {
        const QByteArray request = pty_.readExactly(requestSize_, 5000);
        if (request.size() < requestSize_)
            return;
        ++requestsSeen_;
        // "0104 ~20 02" writes two bytes, pauses 20 ms and writes a third.
        for (const QString &token : script.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (token.startsWith(QLatin1Char('~')))
                std::this_thread::sleep_for(std::chrono::milliseconds(token.mid(1).toInt()));
            else
                pty_.write(scriptBytes(token));
        }
    }
}

ChatteringPeer::ChatteringPeer(PtyPair &pty, int periodMs, char byte)
    : pty_(pty), periodMs_(periodMs), byte_(byte)
{
    thread_ = std::thread([this] {
        auto next = std::chrono::steady_clock::now();
        while (!stop_) {
            pty_.write(QByteArray(1, byte_));
            ++sent_;
            // Counted from the planned time, not from now, so a late byte doesn't shift the ones
            // after it.
            next += std::chrono::milliseconds(periodMs_);
            // Reads what the code under test writes while it waits for the next byte's time.
            while (!stop_ && std::chrono::steady_clock::now() < next) {
                // The 1 ms wait keeps the loop quick to notice stop_ and the next byte's time.
                const QByteArray got = pty_.read(1, 0);
                if (!got.isEmpty()) {
                    std::lock_guard lock(mutex_);
                    received_ += got;
                }
            }
        }
    });
}

void ChatteringPeer::stop()
{
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
}

QByteArray ChatteringPeer::received() const
{
    std::lock_guard lock(mutex_);
    return received_;
}

} // namespace testsupport
