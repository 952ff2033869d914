#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: a normal build, the
# same tests under AddressSanitizer and UndefinedBehaviorSanitizer, valgrind
# over the default show, and every fuzz target for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)

scripts/build.sh build
(cd build && ctest --output-on-failure -j"$jobs")

# Mesa, SDL and dbus keep allocations that LeakSanitizer reports in every GL
# program, so leak checking is left to the valgrind run of the player.
scripts/build.sh build-asan -DZELVOR_SANITIZE=ON -DZELVOR_BENCH=OFF
(cd build-asan && ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure -j"$jobs")

# The player over the default show under valgrind: no memory error, no leak.
scripts/valgrind-show.sh build 150

# Every fuzz target over its seeds and regression inputs, then for a bounded
# time each (FUZZ_SECONDS, default 60).
scripts/fuzz.sh
