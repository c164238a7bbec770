// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One exchange on the line at a time, the part the window's road and the command-line tool's
// exchanger share: when the line is free for the next request, and how much of a reply is
// awaited. After an exchange the line is held for a while from a moment (its request, or the
// end of its wait) and must then have carried no byte for a while, so that a late reply runs
// out instead of passing for the next request's. A line that never falls quiet (another master,
// another baud rate, noise) is given up on a bounded time after the wait began: the request
// then goes out all the same, and the check of its reply keeps noise from passing for an answer.

#include <QByteArray>
#include <QtGlobal>

#include <limits>

namespace rtu {

class QuietLine {
public:
    // How long a wait for silence may last beyond the silence itself.
    static constexpr int LongestWaitMs = 1000;
    // A link that hands the line's bytes on in bursts (a network link: a device server gathers
    // them, up to 20 ms in ser2net; one without TCP_NODELAY holds the next segment until our
    // delayed acknowledgement, up to 200 ms) shows gaps the line never had. After bytes that
    // answered nothing it counts as quiet only after this long a silence.
    static constexpr qint64 BurstySilenceUs = 250000;

    // A byte came at us.
    void heard(qint64 us) { lastByteUs_ = qMax(lastByteUs_, us); }
    // A byte came at us that belongs to no reply.
    void strayHeard(qint64 us)
    {
        heard(us);
        lastStrayUs_ = qMax(lastStrayUs_, us);
    }
    void setBursty(bool bursty) { bursty_ = bursty; }
    // The next request waits until holdUs after fromUs and then until silenceUs passed with no byte.
    void hold(qint64 fromUs, qint64 holdUs, qint64 silenceUs);
    // The next request may go at once.
    void release() { hold(0, 0, 0); }

    // When the line is free if no byte comes meanwhile.
    qint64 dueUs() const;
    bool quietAt(qint64 nowUs) const { return nowUs >= dueUs(); }
    // A wait for silence that began at startedUs gives up from this moment on.
    qint64 giveUpUs(qint64 startedUs) const { return startedUs + silenceUs() + qint64(LongestWaitMs) * 1000; }
    qint64 silenceUs() const;
    qint64 lastByteUs() const { return lastByteUs_; }

private:
    qint64 fromUs_ = 0;
    qint64 holdUs_ = 0;
    qint64 silenceUs_ = 0;
    qint64 lastByteUs_ = std::numeric_limits<qint64>::min() / 2;
    qint64 lastStrayUs_ = std::numeric_limits<qint64>::min() / 2;
    bool bursty_ = false;
};

} // namespace rtu
