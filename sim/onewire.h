// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One-wire ROM codes as the module stores them per position: family code first, then the
// 48-bit serial, then the Dallas/Maxim CRC-8 of the first seven bytes, in the order they
// travel on the one-wire bus and in the module's replies.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <optional>
#include <random>

namespace sim {

constexpr int RomSize = 8;
constexpr quint8 Ds18b20Family = 0x28;

// CRC-8 of the one-wire bus (x^8 + x^5 + x^4 + 1, reflected 0x8C, start 0, no final XOR).
quint8 crc8Maxim(const char *data, int size);

// The seven given bytes completed with their CRC-8 as the eighth, as the module stores them.
QByteArray completeRom(const QByteArray &sevenBytes);

// "28 FF 12 34 56 78 9A BC": two uppercase digits per byte, single spaces.
QString romText(const QByteArray &rom);
// Reads that text back (either case, any run of spaces); nothing when it is not 8 hex bytes.
std::optional<QByteArray> parseRom(const QString &text);

// Reproducible sensor ROM codes: the same seed gives the same sequence on every machine
// (mt19937_64 is fully defined by the C++ standard).
class RomGenerator {
public:
    explicit RomGenerator(quint64 seed) : engine_(seed) {}
    QByteArray next();

private:
    std::mt19937_64 engine_;
};

} // namespace sim
