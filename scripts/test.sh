#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds, and runs the whole test suite headless: once in a plain
# build, then the Debian packages are built and checked as installed and in a booted clean
# root, then each fuzz target for 60 s, then the suite again under AddressSanitizer and
# UndefinedBehaviorSanitizer. The tests run offscreen; the login-window test also runs under
# xvfb-run on a virtual X server.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

export QT_QPA_PLATFORM=offscreen
# The windows speak the language of the system; the tests expect the texts as written.
export LC_ALL=C.UTF-8
unset LANGUAGE
jobs=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
# The login-window test runs offscreen and once more on a real X server (tst_loginboxes_xcb:
# xvfb-run -a, QT_QPA_PLATFORM=xcb), where window activation differs.
ctest --test-dir build -N -R '^tst_loginboxes_xcb$' | grep -q 'Total Tests: 1' \
  || { echo "tst_loginboxes_xcb is missing: xvfb-run was not found when configuring" >&2; exit 1; }
ctest --test-dir build --output-on-failure --no-tests=error -j "$jobs"

scripts/package.sh build-deb
scripts/check-package.sh build-deb
scripts/check-nspawn.sh build-deb

scripts/fuzz.sh 60

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQT6400K_SANITIZE=ON
cmake --build build-asan -j "$jobs"
# Every sanitizer report fails its test (the tests labelled timing, whole programs against slow
# peers, run in the plain build only): -fno-sanitize-recover=all makes UBSan abort, and LSan
# reads the suppressions of tests/lsan.supp (leaks inside Qt and fontconfig only) from CTest.
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure --no-tests=error -j "$jobs" -LE timing
