// SPDX-License-Identifier: GPL-3.0-or-later
// qt6400ctl address get|set and scan: the module's bus address, and which addresses answer.
#include "command.h"

#include "acquisition/registerread.h"
#include "address/addressframes.h"
#include "exchange/busscan.h"

#include <QEventLoop>

#include <cstdio>
#include <unistd.h>

namespace ctl {

namespace {

// Prints the address that the module reports at the wildcard. The stray byte count is taken after
// the port opens and compared after a further wait, so only bytes arriving during this call can
// turn the result into BadReply.
int addressGet(Session &session)
{
    if (const int opened = session.open(); opened != Done)
        return opened;
    const qint64 strayBefore = session.strayBytes();
    const rtu::ExchangeRecord outcome =
        session.exchange(rtu::RequestKind::AddressRead, address::readAddressRequest());
    // Checked before the outcome, so that an interrupted exchange ends as Interrupted and is not
    // reported as a failed read.
    if (session.interrupted())
        return Interrupted;
    if (!outcome.ok()) {
        session.reportFailure(QStringLiteral("address read at 250"), outcome);
        return Session::exitCodeOf(outcome);
    }
    // Every module on the line answers the wildcard. Whatever follows the first reply within
    // a timeout comes from another module, and then the first reply names only one of them.
    if (!session.pause(session.exchanger().timeoutMs()))
        return Interrupted;
    if (session.strayBytes() > strayBefore) {
        complain(QStringLiteral("more than one module answered at the wildcard address 250; "
                                "find them with scan"));
        return BadReply;
    }
    std::printf("%d\n", int(address::addressFromReply(outcome.reply).value_or(0)));
    return Done;
}

// Moves a module from session.address() to next in two exchanges. With --address 1 and next 5, the
// change goes to address 1, the read goes to address 5, and 5 is printed only if the reply there
// also says 5.
int addressSet(Session &session, int next)
{
    // Checked before the port is opened, so a wrong --address costs no traffic. The wildcard 250
    // is refused here too, because the change has to name one module.
    const int present = session.address();
    if (present < LowestAddress || present > HighestAddress)
        return usageError(QStringLiteral("give the module's present address (1 to 249) with --address"));
    if (const int opened = session.open(); opened != Done)
        return opened;
    const rtu::ExchangeRecord change = session.exchange(
        rtu::RequestKind::AddressChange, address::changeAddressRequest(quint8(present), quint8(next)));
    if (session.interrupted())
        return Interrupted;
    if (!change.ok()) {
        session.reportFailure(QStringLiteral("address change %1 to %2").arg(present).arg(next), change);
        return Session::exitCodeOf(change);
    }
    // The echo says the module took the request; only an answer at the new address says it
    // took the address.
    const rtu::ExchangeRecord check =
        session.exchange(rtu::RequestKind::AddressRead, address::readAddressRequest(quint8(next)));
    if (session.interrupted())
        return Interrupted;
    if (!check.ok()) {
        session.reportFailure(QStringLiteral("address read at the new address %1").arg(next), check);
        return Session::exitCodeOf(check);
    }
    // A reply that yields no address becomes 0. Since next is at least 1, 0 can't equal it, and
    // such a reply ends as BadReply below.
    const int held = address::addressFromReply(check.reply).value_or(0);
    if (held != next) {
        complain(QStringLiteral("the module at %1 says its address is %2").arg(next).arg(held));
        return BadReply;
    }
    std::printf("%d\n", next);
    return Done;
}

// A one-line counter on standard error, redrawn in place. Whether standard error is a terminal is
// asked once, at construction; when it is redirected both methods do nothing, so no carriage
// returns end up in a log.
struct Progress {
    bool shown = isatty(STDERR_FILENO);
    void show(int baud, int address, int done, int total, int found) const
    {
        // The trailing blanks wipe what a longer line left behind, as when the address falls from
        // 249 back to 1 at the next baud rate.
        if (shown)
            std::fprintf(stderr, "\rscanning %d baud: address %d (%d of %d), %d found   ", baud, address, done,
                         total, found);
    }
    void clear() const
    {
        // With a five-digit baud rate and three-digit address and counts the progress line is 59
        // characters long, so 60 blanks cover it. The second carriage return puts the next message
        // at the left edge.
        if (shown)
            std::fprintf(stderr, "\r%60s\r", "");
    }
};

// How the scan ended, with one baud and address row for each module that answered. Callers have to
// look at end first, because rows may be incomplete when it isn't Done.
struct ScanResult {
    rtu::ScanEnd end = rtu::ScanEnd::Done;
    QList<Row> rows;
};

// The bus scan of the window, on this session's line: an exception from an address is an
// answer too (a module is there); any other misfit is said on standard error.
ScanResult scanWith(Session &session, const rtu::ScanPlan &plan)
{
    // The handlers below hold references to this function's locals. That works because scan is a
    // local too and loop.exec() keeps this frame alive while the signals arrive.
    rtu::BusScan scan(session.exchanger(), session.port());
    // The baud change goes through the session, which owns the line settings, while restoreLine is
    // left empty: this command puts nothing back afterwards.
    scan.switchBaud = [&session](int baud) { session.setBaud(baud); };
    scan.restoreLine = [] {};
    const Progress progress;
    ScanResult result;
    int done = 0;
    QObject::connect(&scan, &rtu::BusScan::probing, [&](int address, int baud) {
        progress.show(baud, address, ++done, plan.count(), int(result.rows.size()));
    });
    QObject::connect(&scan, &rtu::BusScan::found, [&](const rtu::ScanHit &hit) {
        result.rows.append({Cell::number(hit.baud), Cell::number(hit.address)});
    });
    QObject::connect(&scan, &rtu::BusScan::misfit, [&](const rtu::ScanMisfit &misfit) {
        if (misfit.verdict == rtu::ReplyVerdict::Exception) {
            result.rows.append({Cell::number(misfit.baud), Cell::number(misfit.address)});
            return;
        }
        // The signal carries only parts of an exchange, so a record is put together for
        // reportFailure(), with the request rebuilt from the address and the plan's function. Such
        // an address adds no row.
        rtu::ExchangeRecord record;
        record.request = rtu::BusScan::probe(quint8(misfit.address), plan.function);
        record.verdict = misfit.verdict;
        record.exceptionCode = misfit.exceptionCode;
        record.attempts = misfit.attempts;
        session.reportFailure(QStringLiteral("address %1").arg(misfit.address), record);
    });
    QEventLoop loop;
    QObject::connect(&scan, &rtu::BusScan::finished, &loop, [&](rtu::ScanEnd end) {
        result.end = end;
        loop.quit();
    });
    // An interrupt cancels the scan rather than leaving the loop directly; the loop ends when
    // finished arrives. The connection is kept so that it can be cut once the loop is over.
    const auto interrupted = QObject::connect(&session, &Session::interruptedNow, &scan, &rtu::BusScan::cancel);
    // When the scan can't start, the loop must not be entered, since it is the finished signal
    // that ends it.
    if (!scan.start(plan))
        return {rtu::ScanEnd::PortLost, {}};
    loop.exec();
    QObject::disconnect(interrupted);
    progress.clear();
    // An interrupt wins over the end the scan reported, even if it came while the last address was
    // being probed.
    if (session.interrupted())
        result.end = rtu::ScanEnd::Cancelled;
    return result;
}

} // namespace

int runAddress(Args &args, Session &session)
{
    // Word 0 is the command itself, so the subcommand is word 1; value() gives an empty string
    // when it is absent, which the last return tells apart from an unknown one.
    const QString sub = args.words().value(1);
    if (!onlyOptions(args, QStringLiteral("address"), {}))
        return Usage;
    if (sub == QLatin1String("get")) {
        if (args.words().size() > 2)
            return usageError(QStringLiteral("address get takes no arguments"));
        return addressGet(session);
    }
    if (sub == QLatin1String("set")) {
        if (args.words().size() != 3)
            return usageError(QStringLiteral("address set needs the new address: address set NEW"));
        const auto next = Args::wholeNumber(args.words()[2], LowestAddress, HighestAddress);
        if (!next)
            return usageError(QStringLiteral("the new address must be from 1 to 249 (0 and 250 to 255 are "
                                             "never sent), not \"%1\"").arg(args.words()[2]));
        return addressSet(session, *next);
    }
    return usageError(sub.isEmpty() ? QStringLiteral("address needs get or set")
                                    : QStringLiteral("unknown address command \"%1\"").arg(sub));
}

// Checks every option before opening the port, then runs the scan and prints its rows. Rows
// gathered before an interrupt or a lost port are not printed.
int runScan(Args &args, Session &session)
{
    if (args.words().size() > 1)
        return usageError(QStringLiteral("scan takes no arguments, only options"));
    if (!onlyOptions(args, QStringLiteral("scan"),
                     {QStringLiteral("addresses"), QStringLiteral("bauds"), QStringLiteral("function"),
                      QStringLiteral("format")}))
        return Usage;
    QList<int> everyAddress;
    for (int a = LowestAddress; a <= HighestAddress; ++a)
        everyAddress.append(a);
    // An explicit --baud narrows the default to that one rate; --bauds, when given, replaces
    // either default.
    const QList<int> defaultBauds = args.has(QStringLiteral("baud")) ? QList<int>{session.baud()} : QList<int>{9600, 19200};
    const auto addresses = args.numberList(QStringLiteral("addresses"), LowestAddress, HighestAddress, everyAddress);
    const auto bauds = args.numberList(QStringLiteral("bauds"), 9600, 19200, defaultBauds);
    const auto function = args.number(QStringLiteral("function"), 3, 4, 4);
    // All three values are parsed before this test and share one error text, so the last bad one
    // is named: with --addresses 0 and --function 9 the message is about --function.
    if (!addresses || !bauds || !function)
        return usageError(args.error());
    // The range check above lets through the values in between. 14400 passes it and is stopped
    // here, and so is the range 9600-19200, at 9601.
    for (const int baud : *bauds) {
        if (baud != 9600 && baud != 19200)
            return usageError(QStringLiteral("--bauds takes 9600 and 19200, not %1").arg(baud));
    }
    const auto format = formatOf(args);
    if (!format)
        return Usage;
    if (const int opened = session.open(); opened != Done)
        return opened;
    rtu::ScanPlan plan;
    plan.addresses = *addresses;
    plan.bauds = *bauds;
    plan.function = quint8(*function);
    plan.replyWaitMs = session.exchanger().timeoutMs();
    // Each address answers with its own: one attempt is the default.
    plan.retries = session.retriesGiven() ? session.exchanger().retries() : 0;
    const ScanResult result = scanWith(session, plan);
    if (result.end == rtu::ScanEnd::Cancelled)
        return Interrupted;
    if (result.end == rtu::ScanEnd::PortLost) {
        // No single exchange stands for the loss, so an otherwise empty record marked portLost
        // gives reportFailure() what it needs.
        rtu::ExchangeRecord lost;
        lost.portLost = true;
        session.reportFailure(QStringLiteral("scan"), lost);
        return PortFailed;
    }
    const QList<Row> &rows = result.rows;
    Printer printer(*format, {QStringLiteral("baud"), QStringLiteral("address")});
    printer.print(rows);
    printer.finish();
    if (rows.isEmpty()) {
        complain(QStringLiteral("no module answered"));
        return NoReply;
    }
    return Done;
}

} // namespace ctl
