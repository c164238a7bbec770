// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the publisher's two files share: its times and the library's error texts.

#include <QString>

#include <mosquitto.h>

#include <cerrno>
#include <cstring>

namespace service {

constexpr int DisconnectWaitMs = 3000;
constexpr int KeepAliveS = 30;
constexpr int ConnectTimeoutMs = 10 * 1000;
constexpr int MiscMs = 1000;
// How far the broker has taken the journal, saved: a restart sends again at most this much.
constexpr int MarkMs = 1000;

inline QString mosquittoText(int rc)
{
    if (rc == MOSQ_ERR_ERRNO)
        return QString::fromLocal8Bit(std::strerror(errno));
    return QString::fromUtf8(mosquitto_strerror(rc));
}

} // namespace service
