#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The packages of scripts/package.sh as a plant meets them: a clean Debian root (mmdebstrap,
# from the mirror this machine's apt uses) with systemd and mosquitto, booted with
# systemd-nspawn on a private network, where
#  1. qt6400k-tools installs with apt and brings no widget, GUI or font package; its postinst
#     enables qt6400d.service, which stays idle without /etc/qt6400k/qt6400d.toml;
#  2. a bad configuration fails the unit once (exit 64) and it is not restarted;
#  3. a good one, against the packaged qt6400-sim on a pseudo-terminal of the group dialout,
#     publishes readings (mosquitto_sub on the readings topic) and writes the readings log
#     in /var/log/qt6400d, as the unit's dynamic user;
#  4. an upgrade (the same package again) restarts it, apt remove stops it and keeps the log,
#     apt purge removes the enable link;
#  5. the desktop package qt6400k installs there too.
# Needs root. Where systemd cannot be booted in a container here, it says why and skips.
#   scripts/check-nspawn.sh [build folder, default build-deb]
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath "${1:-build-deb}")
tools_deb=$(ls "$out"/qt6400k-tools_*.deb)
desktop_deb=$(ls "$out"/qt6400k_*.deb)
# Their places in the root.
tools=/root/$(basename "$tools_deb")
desktop=/root/$(basename "$desktop_deb")
machine=qt6400d-check-$$
skip() { echo "check-nspawn: SKIP: $*"; exit 0; }
fail() { echo "check-nspawn: $*" >&2; exit 1; }
say() { echo "check-nspawn: $(date +%T) $*"; }

[ "$(id -u)" -eq 0 ] || skip "systemd-nspawn needs root"
for program in mmdebstrap systemd-nspawn nsenter; do
  command -v "$program" >/dev/null || fail "$program is missing (scripts/install-deps.sh installs it)"
done

work=$(mktemp -d "$out/nspawn.XXXXXX")
chmod 0755 "$work"
root=$work/root
nspawn=
cleanup() {
  if [ -n "$nspawn" ] && kill -0 "$nspawn" 2>/dev/null; then
    # The first SIGTERM halts the container's systemd in order, the second ends it at once.
    kill "$nspawn"
    timeout 30 tail --pid="$nspawn" -f /dev/null || { kill "$nspawn" 2>/dev/null; sleep 1; }
  fi
  # Nothing is mounted there from this side (mmdebstrap and nspawn mount in namespaces of their
  # own); should anything be, the root is left as it is.
  if grep -q " $work/" /proc/self/mounts; then
    echo "check-nspawn: $work has mounts, left in place" >&2
  else
    rm -rf "$work"
  fi
  # nspawn leaves its propagation folder behind where /run is no tmpfs.
  rmdir "/run/systemd/nspawn/propagate/$machine" 2>/dev/null || true
}
trap cleanup EXIT

# The Debian mirror and suites of this machine's own apt sources (others, whose keys a clean
# root lacks, are left out).
sources=()
for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
  [ -f "$file" ] && grep -qiE '^[[:space:]]*(deb[[:space:]].*|URIs:.*)debian' "$file" && sources+=("$file")
done
[ ${#sources[@]} -gt 0 ] || fail "no apt sources in /etc/apt"
suite=$(. /etc/os-release && echo "$VERSION_CODENAME")

# 1. The root: systemd, mosquitto and its client, the /etc/hosts of Debian's installer, nothing
#    of ours. The packages' own dependencies are only downloaded (the booted root has no
#    network), with what they recommend (mmdebstrap's own apt leaves that out), so that apt
#    inside chooses them as it would on a plant's machine.
say "making a clean $suite root"
mkdir "$root"
mmdebstrap --mode=unshare --variant=apt --include=systemd,systemd-sysv,dbus,mosquitto,mosquitto-clients \
  --skip=cleanup/apt \
  --customize-hook="copy-in $tools_deb $desktop_deb /root" \
  --customize-hook="chroot \"\$1\" apt-get -o APT::Install-Recommends=true install --download-only -y -q $tools" \
  --customize-hook="chroot \"\$1\" apt-get -o APT::Install-Recommends=true install --download-only -y -q $desktop" \
  --customize-hook='echo qt6400d-check >"$1/etc/hostname"' \
  --customize-hook='printf "127.0.0.1 localhost\n127.0.1.1 qt6400d-check\n::1 localhost ip6-localhost ip6-loopback\n" >"$1/etc/hosts"' \
  "$suite" "$root" "${sources[@]}" >"$work/mmdebstrap.log" 2>&1 \
  || fail "mmdebstrap failed: $(tail -20 "$work/mmdebstrap.log")"

# The unit's DevicePolicy= is kept only where the container's systemd can attach its device
# filter: on the unified cgroup hierarchy (this machine mounts the hybrid one, whose devices
# controller nspawn gives the container read-only), with bpf(), which nspawn's system call
# filter otherwise refuses. Without both the unit would run with no device filter at all.
say "booting it"
SYSTEMD_NSPAWN_UNIFIED_HIERARCHY=1 \
systemd-nspawn --quiet --directory="$root" --machine="$machine" --boot --private-network \
  --system-call-filter=bpf --register=no --keep-unit --console=pipe \
  </dev/null >"$work/nspawn.log" 2>&1 &
nspawn=$!
leader=
for _ in $(seq 100); do
  leader=$(pgrep -P "$nspawn" -x systemd || true)
  [ -n "$leader" ] && break
  kill -0 "$nspawn" 2>/dev/null || break
  sleep 0.2
done
[ -n "$leader" ] || skip "systemd-nspawn could not start systemd in a container here: $(tail -5 "$work/nspawn.log")"
inside() {
  nsenter --target "$leader" --all -- env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LC_ALL=C.UTF-8 "$@"
}
state=$(inside timeout 120 systemctl is-system-running --wait || true)
[ "$state" = running ] \
  || fail "the container's systemd is $state: $(inside systemctl --failed --no-pager --no-legend || true)"
unit() { inside systemctl show -P "$1" qt6400d.service; }
if inside systemd-run --quiet --wait --pipe --property=DevicePolicy=strict sh -c ': >/dev/null' 2>/dev/null; then
  fail "the container's systemd does not keep a unit's DevicePolicy="
fi

installed() { inside dpkg-query -W -f '${db:Status-Abbrev} ${Installed-Size} ${Package}\n' | awk '$1 == "ii"'; }
base=$(installed)
inside apt-get install -y -q "$tools" >"$work/apt-tools.log" 2>&1 \
  || fail "qt6400k-tools does not install: $(tail -20 "$work/apt-tools.log")"
brought=$(comm -13 <(sort <<<"$base") <(installed | sort))
gui=$(awk '{print $3}' <<<"$brought" \
  | grep -E '^(libqt6(widgets|gui|opengl|printsupport)6|fonts-.*|libx11-6|libfontconfig1|libgl1)$' || true)
[ -z "$gui" ] || fail "qt6400k-tools brought in: $(echo $gui)"
say "qt6400k-tools installed, with $(wc -l <<<"$brought") packages of $(awk '{kib += $2} END {printf "%.0f", kib / 1024}' <<<"$brought") MB"
[ "$(inside systemctl is-enabled qt6400d.service)" = enabled ] || fail "qt6400d.service is not enabled by the postinst"
[ "$(unit ActiveState)" = inactive ] || fail "qt6400d.service runs without a configuration: $(unit ActiveState)"

# 2. A bad configuration: one start, exit 64, failed, and no restart after RestartSec.
mkdir -p "$root/etc/qt6400k"
printf '[mqtt]\nurl = "mqtt://127.0.0.1:1883"\nno_such_key = 1\n' >"$root/etc/qt6400k/qt6400d.toml"
inside systemctl start qt6400d.service || true
sleep 12
[ "$(unit ActiveState)" = failed ] || fail "a bad configuration left the unit $(unit ActiveState)/$(unit SubState)"
[ "$(unit ExecMainStatus)" = 64 ] || fail "a bad configuration ended with $(unit ExecMainStatus), not 64"
[ "$(unit NRestarts)" = 0 ] || fail "a bad configuration was restarted $(unit NRestarts) times"
starts=$(inside journalctl -b -u qt6400d.service -o cat --no-pager | grep -c 'no_such_key' || true)
[ "$starts" = 1 ] || fail "the journal tells of $starts refusals of the bad file: $(inside journalctl -b -u qt6400d.service --no-pager)"
say "a bad configuration failed once (exit 64), no restart"

# 3. The packaged simulator on a pseudo-terminal that the group dialout may open, as udev
#    gives a USB adapter, and on a TCP port as a serial device server; a good configuration
#    that reads both, its broker and its gateway named by host name.
inside systemd-run --quiet --unit=qt6400-sim-east --property=RuntimeDirectory=qt6400-sim \
  /usr/bin/qt6400-sim --address 1 --link /run/qt6400-sim/east
inside systemd-run --quiet --unit=qt6400-sim-west /usr/bin/qt6400-sim --address 17 --listen 127.0.0.1:5020
# (/run is the container's own tmpfs, seen from inside only.)
pts=
for _ in $(seq 50); do
  pts=$(inside readlink /run/qt6400-sim/east || true)
  [ -n "$pts" ] && break
  sleep 0.2
done
[ -n "$pts" ] || fail "qt6400-sim made no link: $(inside journalctl -u qt6400-sim-east --no-pager)"
inside chgrp dialout "$pts"
inside chmod 0660 "$pts"
cat >"$root/etc/qt6400k/qt6400d.toml" <<'END'
[mqtt]
url = "mqtt://localhost:1883"
client_id = "cabinet-1"
[log]
folder = "/var/log/qt6400d"
[[line]]
name = "east"
port = "/run/qt6400-sim/east"
[[line.module]]
address = 1
channels = "1-2"
[[line]]
name = "west"
port = "tcp://localhost:5020"
[[line.module]]
address = 17
channels = "1"
END
inside systemctl reset-failed qt6400d.service
inside systemctl start qt6400d.service
for topic in qt6400/east/1/+/+ qt6400/west/17/+/+; do
  readings=$(inside timeout 60 mosquitto_sub -h 127.0.0.1 -t "$topic" -C 5 -W 50 -v || true)
  [ "$(grep -c '"raw":' <<<"$readings")" = 5 ] \
    || fail "no readings on $topic: '$readings'; $(inside journalctl -b -u qt6400d.service --no-pager | tail -20)"
done
[ "$(unit ActiveState)" = active ] || fail "qt6400d.service is $(unit ActiveState) while publishing"
uid=$(inside cat "/proc/$(unit MainPID)/status" | awk '/^Uid:/ {print $2}')
[ -n "$uid" ] && [ "$uid" != 0 ] || fail "qt6400d runs as uid '$uid'"
for line in east west; do
  inside sh -c "test -s /var/log/qt6400d/$line/readings-*.csv" || fail "no readings log in /var/log/qt6400d/$line"
done
say "a good configuration publishes, as uid $uid, and logs to /var/log/qt6400d"

# 4. An upgrade restarts the service with the new program; apt remove stops it.
before=$(unit MainPID)
inside dpkg -i "$tools" >"$work/upgrade.log" 2>&1 || fail "reinstall failed: $(cat "$work/upgrade.log")"
after=$(unit MainPID)
[ "$(unit ActiveState)" = active ] && [ "$after" != "$before" ] && [ "$after" != 0 ] \
  || fail "an upgrade did not restart the service (MainPID $before, then $after, $(unit ActiveState))"
inside apt-get remove -y -q qt6400k-tools >"$work/remove.log" 2>&1 || fail "apt remove failed: $(cat "$work/remove.log")"
! inside test -e "/proc/$after" || fail "qt6400d (pid $after) still runs after apt remove"
[ "$(unit LoadState)" = not-found ] || fail "systemd still knows qt6400d.service after apt remove: $(unit LoadState)"
inside sh -c 'test -s /var/log/qt6400d/east/readings-*.csv' || fail "apt remove took the readings log"
# The enable link outlives a remove, so that a reinstallation keeps an administrator's choice.
inside test -L /etc/systemd/system/multi-user.target.wants/qt6400d.service || fail "apt remove took the enable link"
inside apt-get purge -y -q qt6400k-tools >>"$work/remove.log" 2>&1 || fail "apt purge failed: $(cat "$work/remove.log")"
! inside test -L /etc/systemd/system/multi-user.target.wants/qt6400d.service \
  || fail "apt purge left the unit's enable link"
say "an upgrade restarts it, apt remove stops it and keeps its log, apt purge disables it"

# 5. The desktop package in the same clean root.
inside apt-get install -y -q "$desktop" >"$work/apt-desktop.log" 2>&1 \
  || fail "qt6400k does not install: $(tail -20 "$work/apt-desktop.log")"
say "qt6400k installed"
echo "check-nspawn: $(basename "$tools_deb") and $(basename "$desktop_deb") passed"
