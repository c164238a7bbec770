// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What every benchmark of bench/ prints and times with: one clock, milliseconds between two of
// its points, and a checked figure's PASS or FAIL line.

#include <chrono>
#include <cstdio>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double msBetween(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// The line time of so many characters of ten bits (start, eight data, stop) at baud.
inline double characterMs(int baud, double characters)
{
    return characters * 10.0 * 1000.0 / baud;
}

// width: of the description column, so a benchmark's lines align.
inline bool report(const char *what, bool ok, int width = 58)
{
    std::printf("  %-*s %s\n", width, what, ok ? "PASS" : "FAIL");
    return ok;
}

} // namespace bench
