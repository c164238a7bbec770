// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One run of qt6400ctl: the settings it found, the port it opened, the exchanges it made on it
// and the exit code they add up to.

#include "args.h"

#include "exchange/exchanger.h"
#include "files/commsettings.h"
#include "files/modulesettings.h"
#include "modbus/requesttable.h"
#include "wire/port.h"

#include <QObject>
#include <QString>
#include <optional>

class QEventLoop;

namespace ctl {

// Exit codes; where several exchanges end differently the highest wins.
// FileFailed: a file could not be read or written. Interrupted is no exit code: the program
// ends by the signal that interrupted it, as a shell expects.
enum Exit { Done = 0, FileFailed = 1, NoReply = 2, BadReply = 3, PortFailed = 4, Usage = 64, Interrupted = -1 };

using rtu::HighestAddress;
using rtu::LowestAddress;
using rtu::WildcardAddress;

// Which values of the settings files a command line leaves to them.
struct SettingsUse {
    bool port = false;
    bool baud = false;
    bool address = false;
    bool sensors = false;
};

// A line on standard error, "qt6400ctl: " first.
void complain(const QString &message);

class Session : public QObject {
    Q_OBJECT
public:
    Session();

    // Reads the common options and the settings files they lead to. Usage on a bad value,
    // after saying why.
    int configure(Args &args);
    // Opens the port; PortFailed after saying why in plain words.
    int open();

    const QString &settingsFolder() const { return settingsFolder_; }
    const std::optional<rtu::ModuleSettings> &moduleSettings() const { return modules_; }
    int address() const { return address_; }
    int baud() const { return baud_; }
    bool retriesGiven() const { return retriesGiven_; }
    rtu::Exchanger &exchanger() { return exchanger_; }
    rtu::Port &port() { return port_; }

    // Another baud rate for the open port (a scan).
    void setBaud(int baud);

    // One exchange with the checks and retries of the exchanger.
    rtu::ExchangeRecord exchange(rtu::RequestKind kind, const QByteArray &request);
    static int exitCodeOf(const rtu::ExchangeRecord &outcome);
    // Says on standard error what went wrong with an exchange, what naming it (e.g. "channel 3").
    void reportFailure(const QString &what, const rtu::ExchangeRecord &outcome) const;

    // Bytes thrown away so far because they belonged to no reply.
    qint64 strayBytes() const { return strayBytes_; }

    // Waits ms milliseconds in the event loop; false when interrupted.
    bool pause(int ms);
    // SIGINT or SIGTERM: the running exchange and any pause end at once.
    void interrupt();
    bool interrupted() const { return interrupted_; }

signals:
    void interruptedNow();

private:
    static SettingsUse settingsUse(const Args &args);
    int loadCommSettings(const SettingsUse &use);
    int loadModuleSettings(const SettingsUse &use);
    void logFrame(const char *direction, const QByteArray &bytes, const QString &note) const;
    QString portText() const;

    rtu::Port port_;
    rtu::Exchanger exchanger_{port_};
    QString settingsFolder_;
    std::optional<rtu::CommSettings> comm_;
    std::optional<rtu::ModuleSettings> modules_;
    QString portName_;   // as given: COMn, a device path or a network address
    int address_ = 1;
    int baud_ = 19200;
    bool retriesGiven_ = false;
    bool verbose_ = false;
    bool interrupted_ = false;
    qint64 strayBytes_ = 0;
    int foreignReplies_ = 0;     // Modbus TCP replies that answered no open request
    int lastForeignReplies_ = 0; // of them, those during the last exchange
    QEventLoop *pauseLoop_ = nullptr;
};

// The folder whose settings files are read when --settings does not name one: the one the
// window program keeps them in (beside the program, or the user's own with the installed
// layout).
QString defaultSettingsFolder();
// False, after saying so, when folder is no folder.
bool settingsFolderFound(const QString &folder);

} // namespace ctl
