#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Renders the login window, each page of the main window and the traffic monitor (during a
# ten-channel read against qt6400-sim) offscreen, with a CJK font, into docs/*.png (the
# pictures of the README). Builds what it needs first.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}

if ! fc-list : family | grep -i 'Noto Sans CJK' >/dev/null; then
  echo "The CJK font is missing: scripts/install-deps.sh installs fonts-noto-cjk." >&2
  exit 1
fi
[ -f "$build/build.ninja" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" --target qt6400-screenshots qt6400-sim

mkdir -p docs
QT_QPA_PLATFORM=offscreen QT6400_SIM="$build/bin/qt6400-sim" "$build/bin/qt6400-screenshots" docs
