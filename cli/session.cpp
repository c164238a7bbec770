// SPDX-License-Identifier: GPL-3.0-or-later
#include "session.h"

#include "output.h"

#include "files/filelayout.h"
#include "files/regularfile.h"
#include "formats/isotime.h"
#include "modbus/framecodec.h"
#include "wire/portmap.h"
#include "wire/portname.h"

#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>

namespace ctl {

namespace {

using rtu::ReplyVerdict;

// A settings file as found: missing, unreadable (and why), or its content.
struct SettingsFile {
    QString path;
    // Stays true for something that exists but could not be opened, such as a folder, so callers
    // can tell a damaged setup from one that has no file.
    bool present = false;
    // Empty means content may be parsed. Test this before content, because a read that fails
    // midway can leave bytes there as well.
    QString unreadable;
    QByteArray content;
};

// Why a settings file was not opened, in this tool's words.
QString refusalText(const rtu::FileRefusal &refusal)
{
    // A system error says more than the kind of file, so it wins; the kind is consulted only when
    // errnum is 0.
    if (refusal.errnum != 0)
        return qt_error_string(refusal.errnum);
    switch (refusal.kind) {
    case rtu::FileKind::Folder:
        return QStringLiteral("a folder, not a regular file");
    case rtu::FileKind::Fifo:
        return QStringLiteral("a FIFO, not a regular file; it is not read");
    case rtu::FileKind::Device:
        return QStringLiteral("a device, not a regular file; it is not read");
    case rtu::FileKind::Socket:
        return QStringLiteral("a socket, not a regular file");
    default:
        break;
    }
    return QStringLiteral("not a regular file");
}

SettingsFile readSettingsFile(const QString &folder, const QString &name)
{
    SettingsFile file;
    file.path = QDir(folder).filePath(name);
    QFile f(file.path);
    rtu::FileRefusal refusal;
    // The kind of refusal matters only when the open fails. Anything but Missing counts as
    // present, so a folder named comm.set is reported with a reason and not taken for an absent
    // file.
    file.present = rtu::openToRead(f, &refusal) || refusal.kind != rtu::FileKind::Missing;
    if (!file.present)
        return file;
    if (!f.isOpen()) {
        file.unreadable = refusalText(refusal);
        return file;
    }
    // The files are one short line; anything far longer is not ours.
    file.content = f.read(4096);
    if (f.error() != QFileDevice::NoError)
        file.unreadable = f.errorString();
    return file;
}

} // namespace

void complain(const QString &message)
{
    const QByteArray line = "qt6400ctl: " + message.toLocal8Bit() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}

QString defaultSettingsFolder()
{
    return rtu::FileLayout::ofThisBuild().settingsFolder();
}

bool settingsFolderFound(const QString &folder)
{
    if (QFileInfo(folder).isDir())
        return true;
    complain(QStringLiteral("--settings: no folder %1").arg(folder));
    return false;
}

// These handlers run while exchange() is inside the exchanger's run(), which is what lets it
// measure foreignReplies_ before and after. The byte and reply counts are kept whether or not
// --verbose is given.
Session::Session()
{
    connect(&exchanger_, &rtu::Exchanger::frameSent, this, [this](const QByteArray &frame, int attempt) {
        logFrame(">", frame, attempt > 1 ? QStringLiteral("attempt %1").arg(attempt) : QString());
    });
    connect(&exchanger_, &rtu::Exchanger::replyTaken, this,
            [this](const QByteArray &reply, const rtu::ReplyCheck &check, int) {
                logFrame("<", reply, rtu::verdictName(check.verdict));
            });
    connect(&exchanger_, &rtu::Exchanger::strayDiscarded, this,
            [this](const QByteArray &bytes) {
                strayBytes_ += bytes.size();
                logFrame("<", bytes, QStringLiteral("%1 stray bytes, thrown away").arg(bytes.size()));
            });
    // A Modbus TCP reply that answers no open request never reaches the exchanger.
    connect(&port_, &rtu::Port::strayReceived, this, [this](const QByteArray &bytes) {
        strayBytes_ += bytes.size();
        ++foreignReplies_;
        logFrame("<", bytes, QStringLiteral("stray Modbus TCP reply, thrown away"));
    });
}

// Settings files are loaded first because their values become the fallbacks of the options read
// after them. The first failure ends the run with its own code, and the port is not opened here.
int Session::configure(Args &args)
{
    verbose_ = args.has(QStringLiteral("verbose"));
    // A folder named on the command line must be there. The default one may not be: a user
    // who never ran the window (a service account, one without a home) has none, and what the
    // command line says and the built-in defaults stand in for its files.
    settingsFolder_ = args.text(QStringLiteral("settings"), defaultSettingsFolder());
    if (args.has(QStringLiteral("settings")) && !settingsFolderFound(settingsFolder_))
        return Usage;
    const SettingsUse use = settingsUse(args);
    if (const int code = loadCommSettings(use); code != Done)
        return code;
    if (const int code = loadModuleSettings(use); code != Done)
        return code;

    // comm_ is empty when the file was absent or not needed. When use.baud is false, as for a
    // scan, its rate has not been checked either, so only a positive one is taken here.
    const int fileBaud = comm_ && comm_->BaudRate > 0 ? comm_->BaudRate : 19200;
    // A default address outside the allowed range gives way to 1 without a message; where the
    // address is needed, loadModuleSettings() has already refused the wildcard.
    const int fileAddress = modules_ && modules_->DefaultAddress >= LowestAddress
            && modules_->DefaultAddress <= HighestAddress
        ? modules_->DefaultAddress : 1;
    const auto baud = args.number(QStringLiteral("baud"), 1, 4000000, fileBaud);
    const auto address = args.number(QStringLiteral("address"), LowestAddress, HighestAddress, fileAddress);
    const auto timeout = args.number(QStringLiteral("timeout"), 1, 60000, rtu::Exchanger::DefaultTimeoutMs);
    const auto retries = args.number(QStringLiteral("retries"), 0, 100, rtu::Exchanger::DefaultRetries);
    if (!baud || !address || !timeout || !retries) {
        complain(args.error());
        return Usage;
    }
    // The range above only bounds the number: --baud 4800 passes it and is refused here. The test
    // applies to the option alone, so a file rate that a scan ignores does not stop the run.
    if (args.has(QStringLiteral("baud")) && *baud != 9600 && *baud != 19200) {
        complain(QStringLiteral("--baud must be 9600 or 19200, not %1").arg(*baud));
        return Usage;
    }
    address_ = *address;
    retriesGiven_ = args.has(QStringLiteral("retries"));
    exchanger_.setTimeoutMs(*timeout);
    exchanger_.setRetries(*retries);
    // Has to come before open(), which hands port_.line() on when it opens the port.
    setBaud(*baud);

    if (args.has(QStringLiteral("port"))) {
        portName_ = args.text(QStringLiteral("port"));
    } else if (comm_ && comm_->PortNumber >= 1 && comm_->PortNumber <= rtu::MaxPortNumber) {
        // With no --port, a comm.set of "3,9600" gives COM3.
        portName_ = QStringLiteral("COM%1").arg(comm_->PortNumber);
    } else {
        // Reached when comm.set is absent: without --port, loadCommSettings() has already refused
        // a port number outside 1 to MaxPortNumber.
        complain(QStringLiteral("no port: give --port DEVICE or --port COMn (no comm.set in %1)").arg(settingsFolder_));
        return Usage;
    }
    const QString problem = rtu::portNameProblem(portName_);
    if (!problem.isEmpty()) {
        complain(QStringLiteral("--port %1").arg(problem));
        return Usage;
    }
    return Done;
}

// Decides what is needed before a file is touched, so a damaged file cannot stop a command that
// does not use it. For example, read with --port, --baud, --address and --count leaves all four
// flags false, and neither file is opened.
SettingsUse Session::settingsUse(const Args &args)
{
    // value() gives an empty string for a word that is not there, so a short command line simply
    // matches none of the comparisons below.
    const QString command = args.words().value(0);
    const QString sub = args.words().value(1);
    SettingsUse use;
    use.port = !args.has(QStringLiteral("port"));
    // A scan tries its own rates unless --baud names one.
    use.baud = !args.has(QStringLiteral("baud")) && command != QLatin1String("scan");
    use.address = !args.has(QStringLiteral("address")) && command != QLatin1String("scan")
        && !(command == QLatin1String("address") && sub == QLatin1String("get"));
    // The sensor count is wanted by just two commands, "read" and "serials read", and --count
    // replaces it for both.
    use.sensors = !args.has(QStringLiteral("count"))
        && (command == QLatin1String("read") || (command == QLatin1String("serials") && sub == QLatin1String("read")));
    return use;
}

// comm.set is read only for what the options leave open, and then checked as the options are.
int Session::loadCommSettings(const SettingsUse &use)
{
    if (!use.port && !use.baud)
        return Done;
    const SettingsFile file = readSettingsFile(settingsFolder_, QStringLiteral("comm.set"));
    if (!file.present)
        return Done;
    // A file that cannot be read ends with FileFailed, while one that is read but holds unusable
    // values ends with Usage.
    if (!file.unreadable.isEmpty()) {
        complain(QStringLiteral("cannot read %1: %2").arg(file.path, file.unreadable));
        return FileFailed;
    }
    comm_ = rtu::parseCommSettings(file.content);
    if (!comm_) {
        complain(QStringLiteral("%1 is not \"port,baud\" (such as 1,19200)").arg(file.path));
        return Usage;
    }
    // Each value is checked only if it will be used: with --baud 9600 on the command line, a rate
    // of 4800 in the file is let through.
    if (use.baud && comm_->BaudRate != 9600 && comm_->BaudRate != 19200) {
        complain(QStringLiteral("%1: the baud must be 9600 or 19200, not %2").arg(file.path).arg(comm_->BaudRate));
        return Usage;
    }
    if (use.port && (comm_->PortNumber < 1 || comm_->PortNumber > rtu::MaxPortNumber)) {
        complain(QStringLiteral("%1: port numbers run from 1 to %2, not %3")
                     .arg(file.path).arg(rtu::MaxPortNumber).arg(comm_->PortNumber));
        return Usage;
    }
    return Done;
}

// ModSet.set only gives defaults: one that cannot be used says once which defaults stand in.
// Its default address may be the wildcard, which this tool never sends to.
int Session::loadModuleSettings(const SettingsUse &use)
{
    if (!use.address && !use.sensors)
        return Done;
    const SettingsFile file = readSettingsFile(settingsFolder_, QStringLiteral("ModSet.set"));
    if (!file.present)
        return Done;
    // An unreadable file leaves modules_ empty, so it joins the unparsable one in the warning at
    // the end.
    if (file.unreadable.isEmpty())
        modules_ = rtu::parseModuleSettings(file.content);
    // The one content that stops the run instead of falling back. It matters only when the address
    // is to come from this file; with --address given, the same file is accepted.
    if (modules_ && use.address && modules_->DefaultAddress == WildcardAddress) {
        complain(QStringLiteral("%1 gives the wildcard address %2, which every module takes: give --address N "
                                "(%3 to %4)").arg(file.path).arg(WildcardAddress).arg(LowestAddress).arg(HighestAddress));
        return Usage;
    }
    if (modules_)
        return Done;
    // Only the values this command needs are named, for example "address 1 and 16 sensors per
    // channel". The address repeats the fallback in configure(), so the two must change together.
    QStringList defaults;
    if (use.address)
        defaults.append(QStringLiteral("address 1"));
    if (use.sensors)
        defaults.append(QStringLiteral("16 sensors per channel"));
    const QString fault = file.unreadable.isEmpty()
        ? QStringLiteral("%1 is not \"channels,address,sensors,modules\"").arg(file.path)
        : QStringLiteral("cannot read %1 (%2)").arg(file.path, file.unreadable);
    complain(QStringLiteral("warning: %1; using %2").arg(fault, defaults.join(QStringLiteral(" and "))));
    return Done;
}

// The rate is held in three places that must agree: the port's line settings, the exchanger, and
// baud_, which failure messages quote. Change it through this method only.
void Session::setBaud(int baud)
{
    baud_ = baud;
    port_.applyLine({baud, 'N', 8, 1});
    exchanger_.setBaud(baud);
}

QString Session::portText() const
{
    return rtu::portDescription(portName_, settingsFolder_);
}

int Session::open()
{
    QString why;
    if (rtu::openPortByName(port_, portName_, settingsFolder_, port_.line(), &why))
        return Done;
    complain(why);
    return PortFailed;
}

rtu::ExchangeRecord Session::exchange(rtu::RequestKind kind, const QByteArray &request)
{
    // After an interrupt nothing more is sent. The aborted record makes exitCodeOf() return Done
    // and reportFailure() stay silent, so a caller's loop can wind down without false errors.
    if (interrupted_) {
        rtu::ExchangeRecord skipped;
        skipped.aborted = true;
        return skipped;
    }
    // The counter runs for the whole session, so the difference belongs to this exchange: 5 before
    // and 7 after gives 2.
    const int foreignBefore = foreignReplies_;
    const rtu::ExchangeRecord outcome = exchanger_.run(kind, request);
    lastForeignReplies_ = foreignReplies_ - foreignBefore;
    return outcome;
}

int Session::exitCodeOf(const rtu::ExchangeRecord &outcome)
{
    // A lost port outranks the verdict and an abort. After that an interrupted exchange counts as
    // Done, silence as NoReply, and any other verdict but Good as BadReply.
    if (outcome.portLost)
        return PortFailed;
    if (outcome.verdict == rtu::ReplyVerdict::Good || outcome.aborted)
        return Done;
    return outcome.verdict == ReplyVerdict::Missing ? NoReply : BadReply;
}

// Call this before the next exchange: lastForeignReplies_, the port's failure and baud_ are read
// from the session as it is now, not from the record.
void Session::reportFailure(const QString &what, const rtu::ExchangeRecord &outcome) const
{
    if (outcome.aborted)
        return;
    if (outcome.portLost) {
        const QString why = rtu::linkLossText(port_.failure());
        complain(why.isEmpty() ? QStringLiteral("%1: the port %2 was lost").arg(what, portText())
                               : QStringLiteral("%1: the port %2 was lost: %3").arg(what, portText(), why));
        return;
    }
    if (outcome.lineNeverQuiet) {
        complain(QStringLiteral("%1: the line never went quiet: %2 stray bytes; another master, a wrong baud rate or noise")
                     .arg(what).arg(outcome.strayBytes));
        return;
    }
    QString reason = rtu::verdictName(outcome.verdict);
    if (outcome.verdict == ReplyVerdict::Exception)
        reason += QStringLiteral(" %1").arg(rtu::FormatHex(outcome.exceptionCode));
    const QString tries = outcome.attempts == 1 ? QStringLiteral("1 attempt")
                                                : QStringLiteral("%1 attempts").arg(outcome.attempts);
    // A gateway whose replies carry another transaction or unit id leaves the exchange without one.
    if (outcome.verdict == ReplyVerdict::Missing && lastForeignReplies_ > 0)
        reason += QStringLiteral(": %1 Modbus TCP %2 with another transaction or unit id")
                      .arg(lastForeignReplies_)
                      .arg(lastForeignReplies_ == 1 ? QStringLiteral("reply") : QStringLiteral("replies"));
    // The address is the request's first byte, or 0 for an empty request. Without the quint8 cast,
    // an address of 200 would print as -56 where char is signed.
    complain(QStringLiteral("%1: %2 (%3, address %4, %5 baud)")
                 .arg(what, reason, tries).arg(outcome.request.isEmpty() ? 0 : quint8(outcome.request[0])).arg(baud_));
}

bool Session::pause(int ms)
{
    if (interrupted_)
        return false;
    if (ms <= 0)
        return true;
    QEventLoop loop;
    // interrupt() reaches the local loop through this pointer, which must be cleared before the
    // loop goes out of scope. There is room for one pause at a time: a nested one would overwrite
    // the pointer and then null it.
    pauseLoop_ = &loop;
    // With the loop as its context, the timer call is dropped if an interrupt ends the pause early
    // and the loop is destroyed first.
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
    pauseLoop_ = nullptr;
    return !interrupted_;
}

void Session::interrupt()
{
    // Set before the abort and the signal, so code that either of them wakes already sees the
    // interrupt and exchange() refuses new work. Nothing here sets it back.
    interrupted_ = true;
    exchanger_.abort();
    emit interruptedNow();
    if (pauseLoop_)
        pauseLoop_->quit();
}

void Session::logFrame(const char *direction, const QByteArray &bytes, const QString &note) const
{
    if (!verbose_)
        return;
    QString line = QString::fromLatin1(rtu::isoTimeText(QDateTime::currentDateTime())) + QLatin1Char(' ')
        + QLatin1String(direction);
    // An empty frame is still logged, as "(nothing)", so a reply handed over without bytes shows
    // up beside its verdict.
    line += bytes.isEmpty() ? QStringLiteral(" (nothing)") : rtu::stateText(bytes);
    if (!note.isEmpty())
        line += QStringLiteral("  [%1]").arg(note);
    const QByteArray text = line.toLocal8Bit() + '\n';
    std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
    std::fflush(stderr);
}

} // namespace ctl
