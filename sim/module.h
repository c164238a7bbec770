// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The simulated QT6400 module: takes one request frame (CRC already checked) and gives the
// reply bytes it sends back, or none. No I/O and no clock of its own, so tests can drive it
// directly; the caller hands in the time for the temperature drift.

#include "onewire.h"
#include "serialtable.h"
#include "temperatures.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace sim {

// What a request asks for; the fault options of the simulator are chosen per kind.
enum class RequestKind { Read, Serials, Write, ReadIn, Search, Address, Change, Other };

// "read", "serials", ...: the names the command line uses.
QString kindName(RequestKind kind);
std::optional<RequestKind> kindFromName(const QString &name);

constexpr quint8 WildcardAddress = 250;

struct Reply {
    RequestKind kind = RequestKind::Other;
    bool answered = false; // false: the request was not for this module
    QByteArray bytes;      // with its CRC; empty when not answered
};

class Module {
public:
    Module(quint8 address, int channels, SerialTables tables, TemperatureModel temperatures);

    Reply answer(const QByteArray &frame, qint64 msSinceStart);

    quint8 address() const { return address_; }
    const SerialTables &tables() const { return tables_; }
    // The ROM code the next manual read-in takes in; a fresh one each time when unset.
    void setAttached(std::optional<QByteArray> rom) { attached_ = std::move(rom); }
    void setRomSeed(quint64 seed) { generator_ = RomGenerator(seed); }

    // Called after the tables or the address changed, so the caller can keep them on disk.
    std::function<void()> tablesChanged;
    std::function<void()> addressChanged;

    // Modbus exception codes.
    static constexpr quint8 IllegalFunction = 0x01;
    static constexpr quint8 IllegalAddress = 0x02;
    static constexpr quint8 IllegalValue = 0x03;

private:
    QByteArray readRegisters(const QByteArray &frame, qint64 ms) const;
    QByteArray readSerials(const QByteArray &frame) const;
    void storeRom(int channel, int position, const QByteArray &rom);
    QByteArray writeSerial(const QByteArray &frame);
    QByteArray readIn(const QByteArray &frame);
    QByteArray search(const QByteArray &frame) const;
    QByteArray readAddress(const QByteArray &frame) const;
    QByteArray changeAddress(const QByteArray &frame);
    QByteArray exception(const QByteArray &frame, quint8 code) const;
    bool validChannel(int channel) const { return channel >= 1 && channel <= channels_; }

    quint8 address_;
    int channels_;
    SerialTables tables_;
    TemperatureModel temperatures_;
    std::optional<QByteArray> attached_;
    RomGenerator generator_{0};
};

// Which request a frame is, by function code and first data byte.
RequestKind classify(const QByteArray &frame);
// Appends the CRC-16/MODBUS of the bytes so far, low byte first.
QByteArray withCrc(QByteArray bytes);

} // namespace sim
