#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the libFuzzer targets of fuzz/ with clang (AddressSanitizer and UndefinedBehaviorSanitizer
# on) and runs each for a bounded time: scripts/fuzz.sh [seconds per target, default 60].
# A crash, hang, leak or out-of-bounds read stops that target, leaves its input in
# build-fuzz/artifacts/ and makes the script fail.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=${QT6400K_FUZZ_BUILD:-build-fuzz}
export QT_QPA_PLATFORM=offscreen
# fontconfig keeps what Qt's offscreen fonts take until the process ends: not ours.
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp"

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DQT6400K_FUZZ=ON >/dev/null
cmake --build "$build" --target qt6400-fuzzers

mkdir -p "$build/artifacts"
failed=()
for name in settings import accounts readinglog replies; do
  target="fuzz_$name"
  found="$build/corpus/$name" # what this machine's runs found; the seeds stay untouched
  mkdir -p "$found"
  echo "== $target: ${seconds} s"
  # Leak checks need every run to free what it took; the window bench of the reply fuzzer lives
  # for the whole process, as the real window does.
  leaks=1
  [ "$name" = replies ] && leaks=0
  if ! "$build/fuzz/$target" "$found" "fuzz/corpus/$name" \
      -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -detect_leaks="$leaks" \
      -artifact_prefix="$build/artifacts/$target-" -print_final_stats=1 2>"$build/$target.log"; then
    failed+=("$target")
    tail -n 60 "$build/$target.log"
  fi
  grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb|#[0-9]+ *DONE)' "$build/$target.log" || true
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing found faults in: ${failed[*]}" >&2
  exit 1
fi
echo "fuzzing clean: settings, import, accounts, readinglog, replies (${seconds} s each)"
