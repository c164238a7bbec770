// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a frame on the line means, in the words of the traffic monitor: every request the tool
// writes and the reply that closes its exchange, with the verdict on that reply. Qt Core only.

#include "modbus/traffic.h"

#include <QByteArray>
#include <QString>

namespace app {

// The request a frame is, by its function code and sub-function; None when it fits none of
// the tool's requests. Register reads come out as RegisterRead.
rtu::RequestKind kindOfRequest(const QByteArray &frame);

// "读寄存器 地址 2 通道 4 起始 1 数量 2". A frame that is not a request of the kind named
// (None: of any kind the tool sends) gives "未知".
QString requestMeaning(rtu::RequestKind kind, const QByteArray &frame);

// The CRC-16 of a request checks; the trailing 0x00 of the search and the write is not covered.
bool requestCrcChecks(const QByteArray &frame);

// What the reply of a closed exchange says: the decoded answer, a Modbus exception with its
// name ("异常 02 非法数据地址"), that it is missing or short, or "未知" when its bytes do not
// answer the request.
QString replyMeaning(const rtu::ExchangeRecord &record);

// "正确", "错误" (CRC-16 does not check), "不完整 5/37" (bytes received of those awaited),
// "无应答", "异常", "地址不符", "功能码不符", "与请求不符" (byte count or sub-function),
// "多 4 字节" (bytes beyond the reply) or "存疑" (more bytes came after it); the texts are
// translated (source texts in Chinese).
QString verdictText(const rtu::ExchangeRecord &record);
QString requestVerdictText(const QByteArray &frame);

// Bytes received while no exchange was open: after a whole reply they make it doubtful, after
// the hold of the last exchange they are extra.
QString strayMeaning(const rtu::TrafficChunk &chunk);
// A Modbus TCP reply whose transaction id, protocol or unit id is not the open request's.
QString strayGatewayMeaning();
// What a converting gateway leaves out of a request with a trailing 0x00; empty for others.
QString gatewayNote(const QByteArray &frame);
QString strayVerdictText(const rtu::TrafficChunk &chunk);

// The standard Modbus exception name of a code, "" for a code the standard does not name.
QString exceptionName(quint8 code);


} // namespace app
