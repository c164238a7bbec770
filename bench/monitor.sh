#!/bin/sh
# Builds the release tool and runs the traffic-monitor benchmark against qt6400-sim.
# Extra arguments go to monitorbench (--cpu-seconds N, --latency-reads N).
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-bench}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -C "$build" monitorbench qt6400-sim
exec "$build/bin/monitorbench" "$@"
