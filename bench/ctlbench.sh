#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the release qt6400ctl and simulator and times the command-line tool against the paced
# simulator, with mbpoll (apt-get install mbpoll) as the peer figure.
# Extra arguments go to ctlbench (--quick, --runs N, --watch-seconds S).
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-bench}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -C "$build" ctlbench qt6400ctl qt6400-sim
exec "$build/bin/ctlbench" "$@"
