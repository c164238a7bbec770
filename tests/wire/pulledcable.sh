#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# ser2net configured as the README says, with its cable pulled while the tool polls through it:
# the tool gives the dead connection up (about 10 s, exit 4), but ser2net, which sends nothing
# while the line is silent, never learns that it is dead. Once the cable is back the tool must
# be served again at once, not turned away ("Port already in use") for the two hours ser2net
# would keep the dead connection. As in deadgateway.sh the tool runs in a private network
# namespace, ser2net and the simulator (on its pseudo-terminal) in a second one behind a veth
# pair, and pulling the cable takes the far end down.
#   pulledcable.sh SIM CTL README   (re-runs itself under unshare -rn; skips when it cannot)
set -u
sim=$1 ctl=$2 readme=$3
if [ "${PULLED_INSIDE:-}" != 1 ]; then
  if ! unshare -rn true 2>/dev/null; then
    echo "SKIP: no user and network namespaces here"; exit 0
  fi
  command -v ser2net >/dev/null || { echo "SKIP: no ser2net"; exit 0; }
  PULLED_INSIDE=1 exec unshare -rn "$0" "$@"
fi
scratch=$(mktemp -d)
farpid= ctlpid=
trap 'kill $ctlpid 2>/dev/null; [ -n "$farpid" ] && kill -- -$farpid 2>/dev/null; rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*"; cat "$scratch/ctl.err" "$scratch/far.out" 2>/dev/null | tail -20; exit 1; }

# The README's configuration, on the simulator's pseudo-terminal instead of the adapter.
sed -n '/^ser2net 4 in front of an adapter/,/^and `tcp:/p' "$readme" | sed -n 's/^    //p' > "$scratch/readme.yaml"
grep -q 'accepter: tcp(nodelay),4001' "$scratch/readme.yaml" || fail "no ser2net configuration in $readme"

ip link set dev lo up
if ! ip link add name vcab0 type veth peer name vcab1 2>/dev/null; then
  echo "SKIP: no veth pairs here"; exit 0
fi
# The far side: the simulator, then ser2net in front of its pseudo-terminal.
setsid unshare -n bash -c '
  while ! ip link show vcab1 >/dev/null 2>&1; do sleep 0.05; done
  ip link set dev lo up; ip addr add 10.9.1.2/24 dev vcab1; ip link set dev vcab1 up
  "$0" > "$1/sim.out" &
  for _ in $(seq 100); do [ -s "$1/sim.out" ] && break; sleep 0.05; done
  device=$(head -1 "$1/sim.out")
  sed "s|serialdev,[^,]*,|serialdev,$device,|" "$1/readme.yaml" > "$1/ser2net.yaml"
  exec ser2net -n -u -c "$1/ser2net.yaml"' "$sim" "$scratch" > "$scratch/far.out" 2>&1 &
farpid=$!
sleep 0.3
ip link set dev vcab1 netns $farpid
ip addr add 10.9.1.1/24 dev vcab0
ip link set dev vcab0 up
port=tcp://10.9.1.2:4001
read_once() { timeout 20 "$ctl" --settings "$scratch" --port $port --address 1 read --channel 1 --count 2; }
for _ in $(seq 100); do read_once > /dev/null 2>&1 && break; sleep 0.1; done
read_once > /dev/null 2> "$scratch/ctl.err" || fail "no read through ser2net before the pull"

"$ctl" --settings "$scratch" --port $port --address 1 --retries 0 read --channel 1 --count 2 --watch 0 \
  > /dev/null 2> "$scratch/ctl.err" &
ctlpid=$!
for _ in $(seq 100); do ss -tn state established | grep -q ':4001' && break; sleep 0.05; done
sleep 0.5
nsenter -t $farpid -n ip link set dev vcab1 down
wait $ctlpid; code=$?; ctlpid=
[ $code -eq 4 ] || fail "the polling tool ended with $code, not 4, after the pull"
echo "the tool gave the dead connection up: $(tail -1 "$scratch/ctl.err")"
nsenter -t $farpid -n ip link set dev vcab1 up
nsenter -t $farpid -n ip addr add 10.9.1.2/24 dev vcab1 2>/dev/null

start=$(date +%s%N)
read_once > /dev/null 2> "$scratch/ctl.err"; code=$?
ms=$(( ($(date +%s%N) - start) / 1000000 ))
echo "the first read after the cable came back: exit $code after $ms ms $(tail -1 "$scratch/ctl.err")"
[ $code -eq 0 ] || fail "turned away after the cable came back"
echo PASS
