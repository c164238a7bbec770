// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Slow and stalled peers, one table for every program: a module whose every reply is late, a
// reply late once (in the same read as the next one, or after the retry went out), a serial
// device server that stalls and resumes. The module is qt6400-sim with pinned values, so that a
// value names its channel: register 1 of channel n reads n.00 and register 2 reads n.50.
//
// Each program's test runs the row's line for runMs and then checks that nothing it showed,
// printed, logged or published under channel k is another channel's value.

#include "netpeers.h"
#include "simprocess.h"

#include <QElapsedTimer>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

namespace testsupport {

struct SlowPeer {
    enum class Link { Pty, Listen, DeviceServer };
    QString name;
    QStringList faults;       // the simulator's fault options
    Link link = Link::Pty;    // its own pty, its --listen (tcp://), or ser2net in front of its pty
    int stallMs = 0;          // the device server stops this long, once
    int runMs = 0;            // how long the program runs
    // Readings of their own channel must come: the module answers in time but once or but for
    // the stall (then after the stall too). A module always late may leave nothing fresh.
    bool freshExpected = false;
};

// When the device server stops, from the start of the program's run.
inline constexpr int StallStartMs = 1500;
// How long the program runs on after the stall: time enough for the requests sent meanwhile to
// be answered, the line to run out (its guard is at most 2 s) and readings to come again.
inline constexpr int RecoveryMs = 4000;

QList<SlowPeer> slowPeers();
// Adds the column "peer" and one row for each slow peer to the current _data() function.
void addSlowPeerRows();

// The simulator's options that pin the values of channels 1 to 10.
QStringList pinnedChannelValues();
// The text of register (1 or 2) of channel as every program writes it: "3.00", "3.50".
QString channelValue(int channel, int reg);
// Whether text is channel's own value of any register (not another channel's).
bool isOwnValue(int channel, const QString &text);

// The row's module and the link in front of it, started; the device server's stall is played
// by timers of the calling thread from start() on.
class SlowLine {
public:
    explicit SlowLine(const SlowPeer &peer);
    ~SlowLine();
    SlowLine(const SlowLine &) = delete;
    SlowLine &operator=(const SlowLine &) = delete;

    bool isReady() const { return !port_.isEmpty(); }
    // What the program opens: a device path or tcp://127.0.0.1:PORT.
    QString port() const { return port_; }
    // The run starts now: the clock, and the stall if the row has one.
    void start();
    qint64 elapsedMs() const { return clock_.isValid() ? clock_.elapsed() : 0; }
    // When (ms of the run) the device server goes on; -1: no stall.
    int resumedAtMs() const;
    QString describe() const;

private:
    SlowPeer peer_;
    std::unique_ptr<SimProcess> sim_;
    std::unique_ptr<Ser2net> server_;
    QString port_;
    QElapsedTimer clock_;
    QObject timers_; // the stall's timers end with the line
};

// Counts of what a program gave under the channels: its own values, others' values.
struct ChannelTally {
    int own = 0;
    int ownAfterStall = 0;
    QStringList wrong;    // what was given under a channel not its own, described
    void take(int channel, const QString &value, const QString &where, bool afterStall);
    QString summary() const;
};

} // namespace testsupport

Q_DECLARE_METATYPE(testsupport::SlowPeer)
