// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whole numbers and lists of them as people type them on a command line or in a settings
// file. Qt Core only.

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace rtu {

// A whole decimal number from lo to hi: ASCII digits only, surrounding blanks allowed.
// A whole decimal number with an optional sign that fits signed 16 bits, blanks around it
// allowed (the fields of comm.set and ports.set).
std::optional<qint16> shortNumber(const QByteArray &field);

std::optional<int> wholeNumber(const QString &text, int lo, int hi);
// "1-10", "1,5,17", "1-3,8": every number from lo to hi, in the order given, each once.
std::optional<QList<int>> numberList(const QString &text, int lo, int hi);

} // namespace rtu
