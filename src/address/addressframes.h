// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The module's bus-address requests and the reading of its address reply. Qt Core only.

#include "modbus/requesttable.h"

#include <QByteArray>
#include <QtGlobal>
#include <optional>

// The window's description of a request (mscomm/road.h); the programs beside the window use
// only the frames.
namespace rtu {
struct Request;
}

namespace address {

constexpr qint16 ReadAddressKind = 16;
// One below the reply length, as the module has always been driven: a reply that comes in
// pieces then reaches the handler empty, which the handler must bear.
constexpr int ReadAddressThreshold = 6;

constexpr qint16 ChangeAddressKind = 15;
constexpr int ChangeAddressThreshold = 8;

// Every module answers at the wildcard 250, whatever its own address: the read goes there.
// 250, 0x25, register 0x0200, count 1, CRC: always FA 25 02 00 00 01 99 FE. The same read
// sent to a module's own address checks that it answers there (after an address change).
QByteArray readAddressRequest(quint8 at = rtu::WildcardAddress);

// present, 0x06 (write one register), register 0x0B00, value next, CRC.
QByteArray changeAddressRequest(quint8 present, quint8 next);

// The request values of the two buttons.
rtu::Request readAddress();
rtu::Request changeAddress(quint8 present, quint8 next);

// The module's address at offset 3 of a reply whose offset 1 is the function code 0x25;
// nullopt for any other reply, one shorter than four bytes among them.
std::optional<quint8> addressFromReply(const QByteArray &reply);

} // namespace address
