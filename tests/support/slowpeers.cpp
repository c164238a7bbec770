// SPDX-License-Identifier: GPL-3.0-or-later
#include "slowpeers.h"

#include <QTest>
#include <QTimer>

#include <signal.h>

namespace testsupport {

namespace {

// Builds the list of slow simulator setups, the test rows made from it, and the line that plays
// one of them. SlowLine starts a simulator whose readings name their channel, puts a device server
// in front where the peer asks for one, and from start() on stops and resumes that server by
// signal. ChannelTally then compares each value with the channel it was shown under, so a late
// reply taken for another channel's counts as wrong.
QStringList words(const char *text)
{
    return QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

SlowPeer alwaysLate(int delayMs, SlowPeer::Link link = SlowPeer::Link::Pty)
{
    const QString over = link == SlowPeer::Link::Pty ? QString() : QStringLiteral(", tcp://");
    return {QStringLiteral("every reply %1 ms late%2").arg(delayMs).arg(over),
            {QStringLiteral("--delay"), QString::number(delayMs)}, link, 0, 4000, false};
}

SlowPeer stall(int stallMs)
{
    return {QStringLiteral("device server stopped %1 s").arg(stallMs / 1000), words("--pace"),
            SlowPeer::Link::DeviceServer, stallMs, StallStartMs + stallMs + RecoveryMs, true};
}

} // namespace

QList<SlowPeer> slowPeers()
{
    // Unpaced, the late reply and the one queued behind it go out together: one read. Paced, the
    // reply behind it follows a turnaround later, inside the guard of the next exchange: the
    // retry of qt6400ctl and qt6400d, the window's next channel (it never retries).
    const QStringList once = words("--delay 450 --fault-kind read --fault-times 1");
    return {
        alwaysLate(410),
        alwaysLate(500),
        alwaysLate(700),
        alwaysLate(1000),
        alwaysLate(500, SlowPeer::Link::Listen),
        {QStringLiteral("one reply 450 ms late, same read as the next, pty"), once, SlowPeer::Link::Pty, 0, 4000, true},
        {QStringLiteral("one reply 450 ms late, same read as the next, tcp://"), once, SlowPeer::Link::Listen, 0, 4000, true},
        stall(2000),
        stall(5000),
        stall(8000),
        {QStringLiteral("late reply after a retry (paced)"), words("--pace") + once, SlowPeer::Link::Pty, 0, 4000, true},
    };
}

void addSlowPeerRows()
{
    // The column has to exist before the first row is added; each row is named after its peer.
    QTest::addColumn<SlowPeer>("peer");
    for (const SlowPeer &peer : slowPeers())
        QTest::newRow(qPrintable(peer.name)) << peer;
}

QStringList pinnedChannelValues()
{
    // isOwnValue() compares whole texts, so the readings must stay exactly at their pinned values.
    QStringList args{QStringLiteral("--drift"), QStringLiteral("0")};
    // Channel 3 gets "3:1=3.00" and "3:2=3.50", so a value shows both its channel and its
    // register.
    for (int n = 1; n <= 10; ++n)
        args << QStringLiteral("--reading") << QStringLiteral("%1:1=%2").arg(n).arg(channelValue(n, 1))
             << QStringLiteral("--reading") << QStringLiteral("%1:2=%2").arg(n).arg(channelValue(n, 2));
    return args;
}

QString channelValue(int channel, int reg)
{
    return QStringLiteral("%1.%2").arg(channel).arg(reg == 1 ? QStringLiteral("00") : QStringLiteral("50"));
}

// Either register's value counts: channel 3 accepts "3.00" and "3.50", but not "3.5" or "4.00".
bool isOwnValue(int channel, const QString &text)
{
    return text == channelValue(channel, 1) || text == channelValue(channel, 2);
}

SlowLine::SlowLine(const SlowPeer &peer) : peer_(peer)
{
    QStringList args = pinnedChannelValues() + peer.faults;
    // Port 0 lets the system choose a free port; the address in use is read back from
    // devicePath().
    if (peer.link == SlowPeer::Link::Listen)
        args << QStringLiteral("--listen") << QStringLiteral("127.0.0.1:0");
    sim_ = std::make_unique<SimProcess>(args);
    // port_ stays empty when the simulator, or below the device server, didn't come up.
    if (sim_->devicePath().isEmpty())
        return;
    if (peer.link != SlowPeer::Link::DeviceServer) {
        port_ = sim_->devicePath();
        return;
    }
    server_ = std::make_unique<Ser2net>(sim_->devicePath(), Ser2net::Tuning::Prompt);
    if (server_->isRunning())
        port_ = server_->address();
}

SlowLine::~SlowLine()
{
    // A stopped server would hold its SIGTERM until it went on.
    if (server_)
        server_->signal(SIGCONT);
}

void SlowLine::start()
{
    // Started for every peer, before the return for those without a stall.
    clock_.start();
    if (!server_ || peer_.stallMs <= 0)
        return;
    // Timers, so the stall keeps its times while a window's wait runs its own event loop.
    QTimer::singleShot(StallStartMs, Qt::PreciseTimer, &timers_, [this] { server_->signal(SIGSTOP); });
    // Both timers count from start(), so the server stays stopped for stallMs. They need a running
    // event loop, and are dropped if timers_ is destroyed first.
    QTimer::singleShot(StallStartMs + peer_.stallMs, Qt::PreciseTimer, &timers_, [this] { server_->signal(SIGCONT); });
}

int SlowLine::resumedAtMs() const
{
    // Milliseconds from start(), or -1 for a peer without a stall.
    return peer_.stallMs > 0 ? StallStartMs + peer_.stallMs : -1;
}

QString SlowLine::describe() const
{
    return QStringLiteral("%1 on %2").arg(peer_.name, port_);
}

void ChannelTally::take(int channel, const QString &value, const QString &where, bool afterStall)
{
    if (isOwnValue(channel, value)) {
        ++own;
        if (afterStall)
            ++ownAfterStall;
        return;
    }
    // An entry reads like "poll 4: 3.00 under channel 5", which shows whose value turned up where.
    wrong << QStringLiteral("%1: %2 under channel %3").arg(where, value).arg(channel);
}

QString ChannelTally::summary() const
{
    // The count covers all wrong values, but only the first eight are spelled out, to keep a
    // failure message short.
    return QStringLiteral("%1 own values (%2 after the stall), %3 wrong%4")
        .arg(own).arg(ownAfterStall).arg(wrong.size())
        .arg(wrong.isEmpty() ? QString() : QStringLiteral(": ") + wrong.mid(0, 8).join(QStringLiteral("; ")));
}

} // namespace testsupport
