#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the two Debian packages in one command: installs what is missing, configures a build
# with the installed layout and Debian's build flags (hardening included), builds, packs with
# CPack and has lintian check each package (an error fails the script; warnings are printed).
#   scripts/package.sh [build folder, default build-deb]  ->  in that folder
#     qt6400k_<version>_<arch>.deb        the desktop program
#     qt6400k-tools_<version>_<arch>.deb  qt6400d, qt6400ctl, qt6400-sim (no widgets, no fonts)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

out=${1:-build-deb}
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
flags() { dpkg-buildflags --get "$1"; }

# Build type None: the optimisation and debug flags are Debian's, as in a Debian source build.
cmake -S . -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr \
  -DQT6400K_INSTALLED_LAYOUT=ON -DQT6400K_TESTS=OFF \
  -DCMAKE_C_FLAGS="$(flags CPPFLAGS) $(flags CFLAGS)" \
  -DCMAKE_CXX_FLAGS="$(flags CPPFLAGS) $(flags CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(flags LDFLAGS)"
cmake --build "$out" -j "$(nproc)"
rm -f "$out"/qt6400k_*.deb "$out"/qt6400k-tools_*.deb
(cd "$out" && cpack -G DEB)

for name in qt6400k qt6400k-tools; do
  deb=$(ls "$out/${name}"_*.deb)
  lintian --fail-on error "$deb"
  echo "Package: $deb"
done
