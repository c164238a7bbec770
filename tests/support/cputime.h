// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The CPU time this process has used so far, user and system, in seconds.

#include <sys/resource.h>

namespace testsupport {

inline double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

} // namespace testsupport
