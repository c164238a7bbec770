// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Network links by name: tcp://HOST:PORT carries the RTU bytes unchanged (a serial device
// server), modbus-tcp://HOST[:PORT] speaks Modbus TCP to a converting gateway (port 502 when
// none is given). HOST is a name, an IPv4 address or an IPv6 address in brackets.

#include <QString>
#include <QtGlobal>
#include <optional>

namespace rtu {

struct NetAddress {
    enum class Kind { Raw, ModbusTcp };
    Kind kind = Kind::Raw;
    QString host;
    quint16 port = 0;

    // The address as written: tcp://10.0.0.5:4001.
    QString text() const;
};

constexpr quint16 ModbusTcpPort = 502;

// Whether text names a network link at all (by its scheme), well formed or not.
bool isNetAddress(const QString &text);

// The address text names; nullopt and *error (English) when it is not one: an unknown scheme,
// no host, a port missing (tcp://), not a number or outside 1 to 65535, or anything after it.
std::optional<NetAddress> parseNetAddress(const QString &text, QString *error = nullptr);

} // namespace rtu
