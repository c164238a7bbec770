#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages that are missing.
#   scripts/install-deps.sh          what building, running, testing and packaging need
#                                    (scripts/test.sh)
#   scripts/install-deps.sh --demo   only what building and running the tool and the simulator
#                                    need (scripts/demo.sh)
set -euo pipefail

# qt6400d is built with every build: libmosquitto (the MQTT client, with TLS), toml++ and
# protobuf (protoc and its lite runtime) for Sparkplug B's payloads; the tests make their
# certificates with OpenSSL.
# libqt6gui6 (pulled in by qt6-base-dev) holds Qt's xcb platform plugin, which draws the
# windows on an X display. The configuration checks the desktop entry and the metainfo with
# desktop-file-utils and appstream.
demo=(build-essential cmake ninja-build pkg-config
      qt6-base-dev libqt6gui6 libqt6network6 qt6-serialport-dev libqt6serialport6 libgl-dev
      libsodium-dev libqcustomplot-dev
      libmosquitto-dev libssl-dev libtomlplusplus-dev
      protobuf-compiler libprotobuf-dev
      qt6-tools-dev qt6-l10n-tools qt6-translations-l10n
      desktop-file-utils appstream
      fonts-noto-cjk)
# libmodbus is the independent peer of the link test; ser2net and socat (serial device servers,
# socat also one that leaves Nagle on) and pymodbus (a Modbus TCP server, for the system's
# python3) are the peers behind the network;
# mosquitto and mosquitto-clients are the broker and the subscriber of qt6400d's tests; clang
# builds the fuzzers; xvfb and xauth give the login-window test a real X server (xvfb-run);
# the rest builds and checks the packages, mmdebstrap and systemd-container (systemd-nspawn)
# boot a clean root for them (scripts/check-nspawn.sh). prometheus (with promtool) scrapes
# qt6400d's endpoint; Node.js runs the independent Sparkplug host, whose npm packages come
# after the Debian ones.
tests=(libmodbus-dev mosquitto mosquitto-clients prometheus
       ser2net socat python3-pymodbus
       clang libclang-rt-14-dev
       xvfb xauth
       lintian file dpkg-dev
       mmdebstrap systemd-container)

case "${1:-}" in
  --demo) packages=("${demo[@]}") ;;
  "") packages=("${demo[@]}" "${tests[@]}") ;;
  *) echo "usage: $0 [--demo]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# A node and npm of another origin serve as well as Debian's; Debian's npm would not install
# beside some of them.
if [ "${1:-}" != --demo ] && ! { command -v node && command -v npm; } >/dev/null; then
  missing+=(nodejs npm)
fi

# The Sparkplug host's packages (sparkplug-payload, mqtt), the versions of the committed lock.
npm_packages() {
  [ "${1:-}" = --demo ] && return 0
  local host
  host="$(cd "$(dirname "$0")/.." && pwd)/tests/service/sparkplughost"
  if [ ! -d "$host/node_modules" ] || [ "$host/package-lock.json" -nt "$host/node_modules" ]; then
    echo "Installing the npm packages of $host"
    (cd "$host" && npm ci --no-audit --no-fund --loglevel=error && touch node_modules)
  fi
}

if [ ${#missing[@]} -eq 0 ]; then
  npm_packages "${1:-}"
  exit 0
fi

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "Missing packages: ${missing[*]}; run this script as root" >&2; exit 1; }
  sudo=(sudo)
fi
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
npm_packages "${1:-}"
