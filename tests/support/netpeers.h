// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Real peers behind the network, started by the test on free loopback ports: Debian's ser2net
// and socat as serial device servers in front of a serial device (a simulator's pseudo-terminal),
// and pymodbus's Modbus TCP server (with the system's python3, which has pymodbus).

#include <QMap>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace testsupport {

// A loopback port nothing listens on right now.
quint16 freePort();
// Whether something accepts connections on the loopback port, asked until timeoutMs is out.
bool waitForListener(quint16 port, int timeoutMs = 5000);

class PeerProcess {
public:
    PeerProcess() = default;
    PeerProcess(const PeerProcess &) = delete;
    PeerProcess &operator=(const PeerProcess &) = delete;
    ~PeerProcess() { stop(); }

    bool isRunning() const { return process_.state() == QProcess::Running; }
    quint16 port() const { return port_; }
    // SIGTERM, then the exit is waited for.
    void stop();
    // Sends the signal to the running program: SIGSTOP stalls it, SIGCONT lets it go on.
    void signal(int number);
    QString output();

protected:
    // Starts program with arguments and waits until it accepts connections on port.
    bool launch(const QString &program, const QStringList &arguments, quint16 port);

private:
    QProcess process_;
    quint16 port_ = 0;
};

class Ser2net : public PeerProcess {
public:
    // ser2net's own defaults, or the settings for request and reply traffic: each byte goes on
    // at once (chardelay off) and out at once (nodelay), instead of after a wait of two
    // characters (at least 1 ms) behind the reply's last byte.
    enum class Tuning { Defaults, Prompt };
    // Serves device (raw, 19200n81) on a free loopback port: tcp://127.0.0.1:PORT.
    explicit Ser2net(const QString &device, Tuning tuning = Tuning::Defaults);
    // Starts it (again, on the same port) after stop().
    bool start();
    QString address() const { return QStringLiteral("tcp://127.0.0.1:%1").arg(port()); }
    QString configFile() const { return dir_.filePath(QStringLiteral("ser2net.yaml")); }

private:
    QTemporaryDir dir_;
    quint16 wanted_ = 0;
};

// A peer that misbehaves (misbehavingpeer.py): Reset reads a request and resets the
// connection; Flood sends random bytes without end, far faster than any line.
class MisbehavingPeer : public PeerProcess {
public:
    enum class Way { Reset, Flood };
    explicit MisbehavingPeer(Way way);
    QString address() const { return QStringLiteral("tcp://127.0.0.1:%1").arg(port()); }
};

class Socat : public PeerProcess {
public:
    // Serves device (raw, 19200 baud) on a free loopback port, one client at a time, each
    // connection's end passed on within 10 ms. Without nodelay socat leaves Nagle on, as many
    // embedded device servers do: a reply's later bytes wait for the first one's acknowledgement.
    explicit Socat(const QString &device, bool nodelay);
    QString address() const { return QStringLiteral("tcp://127.0.0.1:%1").arg(port()); }
};

class PymodbusServer : public PeerProcess {
public:
    // Input (and holding) registers by address at the unit id. otherTransaction: every reply
    // carries a transaction id one above its request's; otherUnit: a unit id one above.
    explicit PymodbusServer(const QMap<int, quint16> &registers, int unit = 1, bool otherTransaction = false,
                            bool otherUnit = false);
    QString address() const { return QStringLiteral("modbus-tcp://127.0.0.1:%1").arg(port()); }
};

} // namespace testsupport
