// SPDX-License-Identifier: GPL-3.0-or-later
#include "wire/quitting.h"

namespace rtu {

namespace {

// Keeps one process-wide flag, false at the start, that setQuitting writes and isQuitting reads.
bool &quitting()
{
    static bool flag = false;
    return flag;
}

} // namespace

void setQuitting(bool value)
{
    quitting() = value;
}

bool isQuitting()
{
    return quitting();
}

} // namespace rtu
