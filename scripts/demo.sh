#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the tool and the module simulator (nothing else), starts the simulator on a
# pseudo-terminal and the tool in a program folder (demo/) whose settings point it at that
# simulator. The tool opens a window, so it needs a display: a desktop session, or ssh -X.
# Without one: xvfb-run -a scripts/demo.sh (a virtual X server) or
# QT_QPA_PLATFORM=offscreen scripts/demo.sh; the tool then runs unseen until it is stopped.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}${QT_QPA_PLATFORM:-}" ]; then
  cat >&2 <<'TEXT'
No display: the tool opens a window. Run this from a desktop session or over ssh -X, or
without a screen:  xvfb-run -a scripts/demo.sh   or   QT_QPA_PLATFORM=offscreen scripts/demo.sh
TEXT
  exit 1
fi

scripts/install-deps.sh --demo

build=build-demo
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQT6400K_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target qt6400k qt6400-sim

demo=$PWD/demo
mkdir -p "$demo/txt"
# A copy, not a link: the program's folder is the folder of the resolved executable.
cp -f "$build/bin/qt6400k" "$demo/qt6400k"
printf '1,19200\r\n' > "$demo/comm.set"
[ -f "$demo/ModSet.set" ] || printf '10,1,16,1\r\n' > "$demo/ModSet.set"
printf '1,%s\r\n' "$demo/ttyQT6400" > "$demo/ports.set"

"$build/bin/qt6400-sim" --link "$demo/ttyQT6400" --serials "$demo/sim-serials.csv" > "$demo/sim.out" &
sim=$!
trap 'kill $sim 2>/dev/null; wait $sim 2>/dev/null || true' EXIT
# The simulator prints its device once it answers.
for _ in $(seq 100); do [ -s "$demo/sim.out" ] && break; sleep 0.05; done

cat <<TEXT
Simulated module on $(head -n1 "$demo/sim.out") (linked as $demo/ttyQT6400), port COM1.
Program folder: $demo (the program qt6400k and its comm.set, ModSet.set, ports.set).
Log in as pelur, password pelur. Closing the window (or 取消 at the login) stops the tool and
the simulator; Ctrl+C here does the same. Start the demo again with: scripts/demo.sh
TEXT

"$demo/qt6400k"
