// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Bytes written as hex pairs, spaces allowed between them: hex("02 04 04 01").

#include <QByteArray>

namespace testsupport {

inline QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

} // namespace testsupport
