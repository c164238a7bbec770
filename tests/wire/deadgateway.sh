#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A device server whose cable is pulled sends no FIN and no RST: the tool must find the dead
# connection by itself. The tool runs in a private network namespace, the simulator
# (qt6400-sim --listen) in a second one behind a veth pair; pulling the cable takes the
# simulator's end down, so every packet vanishes. While the tool polls, its connection must be
# given up within about 10 s (unacknowledged requests), and it then exits 4.
#   deadgateway.sh SIM CTL          (re-runs itself under unshare -rn; skips when it cannot)
set -u
sim=$1 ctl=$2
if [ "${DEADGW_INSIDE:-}" != 1 ]; then
  if ! unshare -rn true 2>/dev/null; then
    echo "SKIP: no user and network namespaces here"; exit 0
  fi
  DEADGW_INSIDE=1 exec unshare -rn "$0" "$@"
fi
scratch=$(mktemp -d)
trap 'kill $simpid $ctlpid 2>/dev/null; rm -rf "$scratch"' EXIT
ip link set dev lo up
if ! ip link add name vgw0 type veth peer name vgw1 2>/dev/null; then
  echo "SKIP: no veth pairs here"; exit 0
fi
unshare -n bash -c 'while ! ip link show vgw1 >/dev/null 2>&1; do sleep 0.05; done
  ip link set dev lo up; ip addr add 10.9.0.2/24 dev vgw1; ip link set dev vgw1 up
  exec "$0" --listen 10.9.0.2:47555 --pace' "$sim" > "$scratch/sim.out" 2>&1 &
simpid=$!
sleep 0.3
ip link set dev vgw1 netns $simpid
ip addr add 10.9.0.1/24 dev vgw0
ip link set dev vgw0 up
for _ in $(seq 100); do grep -q tcp:// "$scratch/sim.out" && break; sleep 0.05; done
"$ctl" --settings "$scratch" --port tcp://10.9.0.2:47555 --retries 0 read --channel 1 --count 2 --watch 0 \
  > /dev/null 2> "$scratch/ctl.err" &
ctlpid=$!
for _ in $(seq 100); do ss -tn state established | grep -q 47555 && break; sleep 0.05; done
sleep 0.5
start=$(date +%s%N)
nsenter -t $simpid -n ip link set dev vgw1 down
while ss -tn state established | grep -q 47555; do
  [ $(( ($(date +%s%N) - start) / 1000000 )) -gt 30000 ] && { echo "FAIL: still connected after 30 s"; exit 1; }
  sleep 0.05
done
ms=$(( ($(date +%s%N) - start) / 1000000 ))
wait $ctlpid; code=$?
echo "connection given up $ms ms after the cable was pulled; qt6400ctl exit $code"
tail -1 "$scratch/ctl.err"
[ $ms -ge 8000 ] && [ $ms -le 14000 ] && [ $code -eq 4 ] || { echo FAIL; exit 1; }
echo PASS
