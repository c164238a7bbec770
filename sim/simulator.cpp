// SPDX-License-Identifier: GPL-3.0-or-later
#include "simulator.h"

#include "files/savefile.h"

#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <cstdio>

namespace sim {

// Sets up the modules from the options and their files, then plays them behind a line. makeModules
// prepares each module's own options and has makeModule load or generate its tables, restore its
// address and install the callbacks that save later changes. At run time bytes from the line pass
// the speed check into the framer, and each finished frame is offered to every module. Replies go
// out through the transmitter, shaped by the faults where these apply. A timer closes a frame when
// the line falls silent.
std::optional<int> readState(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QByteArray text = line.trimmed();
        if (!text.startsWith("address="))
            continue;
        bool ok = false;
        const int address = text.mid(8).toInt(&ok);
        // A bad address line is passed over and the search goes on, so the first valid one counts.
        if (ok && address >= 1 && address < WildcardAddress)
            return address;
    }
    return std::nullopt;
}

bool writeState(const QString &path, int address, QString *error)
{
    QString why;
    if (!rtu::saveWhole(path, "address=" + QByteArray::number(address) + "\r\n", &why)) {
        *error = QStringLiteral("%1: %2").arg(path, why);
        return false;
    }
    return true;
}

namespace {

// An existing file wins over the channel, fill and seed options, and one that cannot be read is an
// error, never a reason to generate anew. Generated tables are saved at once, so the next start
// loads the same ones.
bool loadTables(const Options &options, SerialTables *tables, QString *error)
{
    if (!options.serials.isEmpty() && QFileInfo::exists(options.serials)) {
        if (tables->load(options.serials, error))
            return true;
        *error = QStringLiteral("%1: %2").arg(options.serials, *error);
        return false;
    }
    *tables = SerialTables::generated(options.channels, options.fill, options.seed);
    if (options.serials.isEmpty() || tables->save(options.serials, error))
        return true;
    *error = QStringLiteral("%1: %2").arg(options.serials, *error);
    return false;
}

TemperatureModel temperaturesOf(const Options &options)
{
    TemperatureModel model(options.seed, options.driftHundredths);
    for (const PinnedReading &pin : options.readings) {
        if (pin.absent)
            model.pinAbsent(pin.channel, pin.position);
        else
            model.pin(pin.channel, pin.position, pin.hundredths);
    }
    return model;
}

void warn(const QString &text)
{
    std::fprintf(stderr, "qt6400-sim: %s\n", qPrintable(text));
}

} // namespace

std::unique_ptr<Module> makeModule(const Options &options, QString *error)
{
    SerialTables tables;
    if (!loadTables(options, &tables, error))
        return nullptr;
    int address = options.addresses.value(0, 1);
    if (!options.state.isEmpty()) {
        // A kept address wins over --address. A missing file is normal on a first run, but one
        // that exists without a usable address stops the start.
        if (const auto kept = readState(options.state))
            address = *kept;
        else if (QFileInfo::exists(options.state)) {
            *error = QStringLiteral("%1: no line address=1..249").arg(options.state);
            return nullptr;
        }
    }
    auto module = std::make_unique<Module>(quint8(address), options.channels, std::move(tables),
                                           temperaturesOf(options));
    module->setAttached(options.attach);
    // Read-ins draw from their own sequence so they never repeat a generated table entry.
    module->setRomSeed(options.seed ^ 0x5EED5EED5EEDULL);
    // The callbacks are stored in the module itself, so a plain pointer is enough; ownership goes
    // to the caller. The file names are copied because the options may be a local of the caller,
    // as in makeModules.
    Module *raw = module.get();
    const QString serials = options.serials;
    const QString state = options.state;
    if (!serials.isEmpty())
        module->tablesChanged = [raw, serials] {
            QString why;
            if (!raw->tables().save(serials, &why))
                warn(QStringLiteral("%1 not written: %2").arg(serials, why));
        };
    if (!state.isEmpty())
        module->addressChanged = [raw, state] {
            QString why;
            if (!writeState(state, raw->address(), &why))
                warn(QStringLiteral("address not kept: %1").arg(why));
        };
    return module;
}

std::vector<std::unique_ptr<Module>> makeModules(const Options &options, QString *error)
{
    const bool several = options.addresses.size() > 1;
    std::vector<std::unique_ptr<Module>> modules;
    for (const int address : options.addresses) {
        // Each module works on its own copy, with files named by the address given here. With seed
        // 1 and address 5 the copy's seed becomes 5 * 2^32 + 1 = 21474836481.
        Options own = options;
        own.addresses = {address};
        own.serials = moduleFile(options.serials, address, several);
        own.state = moduleFile(options.state, address, several);
        // Modules of one bus differ in their ROM codes and readings; a lone module keeps the
        // seed as given, so its tables are those of a one-module run.
        if (several)
            own.seed = options.seed ^ (quint64(address) << 32);
        auto module = makeModule(own, error);
        if (!module)
            return {};
        modules.push_back(std::move(module));
    }
    return modules;
}

Simulator::Simulator(const Options &options, std::vector<std::unique_ptr<Module>> modules, Line *line)
    : options_(options), modules_(std::move(modules)), line_(line),
      transmitter_(line, Pace{options.pace, options.baud, options.turnaroundMs})
{
    clock_.start();
    silence_.setSingleShot(true);
    silence_.setTimerType(Qt::PreciseTimer);
    // Rounds up to whole milliseconds, as 1750 microseconds would give 2; rounding down could end
    // a frame before its silence is over.
    silence_.setInterval((silenceMicroseconds(options.baud) + 999) / 1000);
    connect(&silence_, &QTimer::timeout, this, [this] {
        for (const QByteArray &frame : framer_.silence())
            handle(frame);
    });
    connect(&transmitter_, &Transmitter::started, this, [this](const QByteArray &bytes) { log("->", bytes); });
    connect(line_, &Line::received, this, &Simulator::received);
}

void Simulator::received(const QByteArray &bytes)
{
    if (!atOwnSpeed(bytes))
        return;
    log("<-", bytes);
    for (const QByteArray &frame : framer_.feed(bytes))
        handle(frame);
    // start() restarts a running timer, so the silence is measured from the latest bytes. With
    // nothing pending there is no frame left for it to close.
    if (framer_.pending())
        silence_.start();
    else
        silence_.stop();
}

// A pseudo-terminal carries bytes at any speed; a module's receiver at another baud than the
// tool's makes nothing of them, so a scan at the wrong baud must find nobody.
bool Simulator::atOwnSpeed(const QByteArray &bytes)
{
    if (!options_.checkBaud || !line_->isPty())
        return true;
    // Asked anew for each chunk, since the tool may change the speed at any time.
    const int speed = line_->speed();
    if (speed == options_.baud)
        return true;
    // Drops a half-received frame, so its bytes cannot join those arriving once the speed is right
    // again.
    framer_.clear();
    silence_.stop();
    if (options_.verbose)
        std::fprintf(stderr, "<- %s (ignored: the line is at %d, not %d baud)\n",
                     bytes.toHex(' ').toUpper().constData(), speed, options_.baud);
    return false;
}

void Simulator::handle(const QByteArray &frame)
{
    // Every module at the address answers, one after the other: the line carries them in turn.
    for (const auto &module : modules_) {
        const Reply reply = module->answer(frame, clock_.elapsed());
        if (!reply.answered)
            continue;
        const Faults &faults = options_.faults;
        // A negative limit means no limit. Replies are counted, not requests: one request answered
        // by three modules uses up three.
        const bool faulty = faults.appliesTo(reply.kind) && (faults.times < 0 || faulted_ < faults.times);
        faulted_ += faulty;
        // The module has already carried out the request in answer(), so a fault changes only what
        // the tool gets to see.
        transmitter_.send(faulty ? shape(reply.bytes, faults) : QList<Piece>{Piece{0, reply.bytes}});
    }
}

void Simulator::log(const char *direction, const QByteArray &bytes) const
{
    if (options_.verbose)
        std::fprintf(stderr, "%s %s\n", direction, bytes.toHex(' ').toUpper().constData());
}

} // namespace sim
