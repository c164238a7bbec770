#!/usr/bin/env bash
# Builds the tool and the module simulator, starts the simulator on a pseudo-terminal and the
# tool in a program folder (demo/) whose settings point it at that simulator.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)"

demo=$PWD/demo
mkdir -p "$demo/txt"
# A copy, not a link: the program's folder is the folder of the resolved executable.
cp -f build/bin/qt6400k "$demo/qt6400k"
printf '1,19200\r\n' > "$demo/comm.set"
[ -f "$demo/ModSet.set" ] || printf '10,1,16,1\r\n' > "$demo/ModSet.set"
printf '1,%s\r\n' "$demo/ttyQT6400" > "$demo/ports.set"

build/bin/qt6400-sim --link "$demo/ttyQT6400" --serials "$demo/sim-serials.csv" > "$demo/sim.out" &
sim=$!
trap 'kill $sim 2>/dev/null; wait $sim 2>/dev/null || true' EXIT
# The simulator prints its device once it answers.
for _ in $(seq 100); do [ -s "$demo/sim.out" ] && break; sleep 0.05; done
echo "Simulated module on $(head -n1 "$demo/sim.out") (linked as $demo/ttyQT6400)"

"$demo/qt6400k"
