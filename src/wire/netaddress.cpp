// SPDX-License-Identifier: GPL-3.0-or-later
#include "wire/netaddress.h"

#include <QHostAddress>

namespace rtu {

namespace {

const QLatin1String RawScheme("tcp://");
const QLatin1String ModbusScheme("modbus-tcp://");

// The result is always false, so that splitHost can set the reason and refuse in one return
// statement.
bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

// A host name of letters, digits, dots, hyphens and underscores, or an IPv4 address.
bool plainHost(const QString &host)
{
    if (host.isEmpty() || host.size() > 253)
        return false;
    for (QChar c : host) {
        // isLetterOrNumber() accepts letters of every script; the bound of 128 keeps the host to
        // ASCII.
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('.')
            && c != QLatin1Char('-') && c != QLatin1Char('_'))
            return false;
    }
    return true;
}

// Splits "host[:port]" or "[v6][:port]"; false when the host part is malformed.
bool splitHost(const QString &rest, QString *host, QString *port, QString *error)
{
    if (rest.startsWith(QLatin1Char('['))) {
        const qsizetype close = rest.indexOf(QLatin1Char(']'));
        if (close < 0)
            return fail(error, QStringLiteral("no closing ] after the IPv6 address"));
        *host = rest.mid(1, close - 1);
        QHostAddress v6;
        if (!v6.setAddress(*host) || v6.protocol() != QAbstractSocket::IPv6Protocol)
            return fail(error, QStringLiteral("\"%1\" is no IPv6 address").arg(*host));
        const QString after = rest.mid(close + 1);
        if (!after.isEmpty() && !after.startsWith(QLatin1Char(':')))
            return fail(error, QStringLiteral("\"%1\" after the host").arg(after));
        *port = after.mid(1);
        if (after.isEmpty())
            port->clear();
        return true;
    }
    // The last colon separates the port, so an IPv6 address without brackets fails in plainHost:
    // fe80::1 gives the host "fe80:" and the port "1", and a colon is no host character.
    const qsizetype colon = rest.lastIndexOf(QLatin1Char(':'));
    *host = colon < 0 ? rest : rest.left(colon);
    *port = colon < 0 ? QString() : rest.mid(colon + 1);
    if (colon >= 0 && port->isEmpty())
        return fail(error, QStringLiteral("no port after the colon"));
    if (!plainHost(*host))
        return fail(error, host->isEmpty() ? QStringLiteral("no host")
                                           : QStringLiteral("\"%1\" is no host name or address").arg(*host));
    return true;
}

// Five digits at most keep toInt() from overflowing, and the digit test refuses the signs and
// spaces it would accept. 65536 passes both and falls to the range check; 0502 is read as 502.
std::optional<quint16> portNumber(const QString &text)
{
    if (text.isEmpty() || text.size() > 5)
        return std::nullopt;
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    const int n = text.toInt();
    if (n < 1 || n > 65535)
        return std::nullopt;
    return quint16(n);
}

} // namespace

QString NetAddress::text() const
{
    // Only an IPv6 host contains a colon; the brackets keep its colons apart from the port's, so
    // parseNetAddress can read the text again.
    const QString shownHost = host.contains(QLatin1Char(':')) ? QStringLiteral("[%1]").arg(host) : host;
    const QLatin1String scheme = kind == Kind::Raw ? RawScheme : ModbusScheme;
    return QStringLiteral("%1%2:%3").arg(scheme, shownHost).arg(port);
}

bool isNetAddress(const QString &text)
{
    return text.startsWith(RawScheme, Qt::CaseInsensitive) || text.startsWith(ModbusScheme, Qt::CaseInsensitive);
}

std::optional<NetAddress> parseNetAddress(const QString &text, QString *error)
{
    NetAddress address;
    QString rest;
    if (text.startsWith(RawScheme, Qt::CaseInsensitive)) {
        rest = text.mid(RawScheme.size());
    } else if (text.startsWith(ModbusScheme, Qt::CaseInsensitive)) {
        address.kind = NetAddress::Kind::ModbusTcp;
        rest = text.mid(ModbusScheme.size());
    } else {
        fail(error, QStringLiteral("not tcp://HOST:PORT or modbus-tcp://HOST[:PORT]"));
        return std::nullopt;
    }
    QString portText;
    if (!splitHost(rest, &address.host, &portText, error))
        return std::nullopt;
    if (portText.isEmpty() && address.kind == NetAddress::Kind::ModbusTcp) {
        address.port = ModbusTcpPort;
        return address;
    }
    if (portText.isEmpty()) {
        fail(error, QStringLiteral("tcp:// needs a port: tcp://HOST:PORT"));
        return std::nullopt;
    }
    const auto port = portNumber(portText);
    if (!port) {
        fail(error, QStringLiteral("port \"%1\" is not a number from 1 to 65535").arg(portText));
        return std::nullopt;
    }
    address.port = *port;
    return address;
}

} // namespace rtu
