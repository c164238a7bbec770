#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the release tool and runs the benchmarks against qt6400-sim: acqbench (acquisition
# timings), trendbench (the readings log and the trend window), monitorbench (the traffic
# monitor closed and open) and netbench (through ser2net and socat, and over tcp://).
# Extra arguments go to both (--cpu-seconds N, --latency-reads N; trendbench also --reads N).
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-bench}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -C "$build" acqbench trendbench monitorbench netbench qt6400ctl qt6400-sim
status=0
"$build/bin/acqbench" "$@" || status=1
"$build/bin/trendbench" "$@" || status=1
"$build/bin/monitorbench" "$@" || status=1
"$build/bin/netbench" "$@" || status=1
exit $status
