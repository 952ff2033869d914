#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test:
#   1. a normal build of the player, its tools and its tests (no benchmarks:
#      no test runs them, and `scripts/build.sh build` builds them too);
#   2. the tests under ctest, one test per process;
#   3. each test program whole in one process, so a test that leaves state
#      behind for the next one fails here;
#   4. valgrind over 150 frames of the default show;
#   4a. the live player under Xvfb for 20 s of random keys, focus changes
#      and resizes (scripts/live-check.sh);
#   4b. the Debian package: made with cpack, installed with apt-get, the
#      bundled show rendered by the installed player, removed
#      (scripts/package-test.sh; it changes the system, so it runs once);
#   5. a clang build with AddressSanitizer, UndefinedBehaviorSanitizer and
#      fuzzing coverage (build-fuzz/), whose tests run under ctest again;
#   6. every fuzz target of that build over its seeds and corpus, then fuzzed
#      for FUZZ_SECONDS (default here 10; scripts/fuzz.sh alone defaults to a
#      longer run).
# Each stage's time is printed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)
export FUZZ_SECONDS=${FUZZ_SECONDS:-10}

# Each stage's wall time and the processor time of everything it ran: on a
# machine shared with other work the processor time tells what the stage
# costs (on two otherwise idle cores its wall time is about half of it for
# the parallel stages).
exec 3>&1 4>&2  # the stages' own output, while `time` reports into a capture
times=()
stage() {
  local name=$1 took
  shift
  echo "== $name"
  local TIMEFORMAT='%1R %1U %1S'
  took=$({ time "$@" >&3 2>&4; } 2>&1)
  times+=("$(awk -v name="$name" '{ printf "%-34s %6.0f s wall %6.0f s processor", name, $1, $2 + $3 }' <<<"$took")")
}
report_times() {
  echo "== stage times"
  ((${#times[@]} == 0)) || printf '%s\n' "${times[@]}"
  echo "total ${SECONDS} s wall"
}
trap report_times EXIT

sanitized_ctest() {
  (cd build-fuzz && ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --output-on-failure -j"$jobs")
}

# Line tables are all the tests and valgrind's reports need; full debug
# information would make both builds much slower to compile and link.
stage "normal build" scripts/build.sh build -DZELVOR_BENCH=OFF \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1"
stage "ctest" bash -c "cd build && ctest --output-on-failure -j$jobs"
stage "test programs run whole" scripts/run-test-programs.sh build
# The player over the default show under valgrind: no memory error, no leak.
# Mesa, SDL and dbus keep allocations that LeakSanitizer reports in every GL
# program, so leak checking is left to this run.
stage "valgrind over the show" scripts/valgrind-show.sh build 150
stage "live keys under Xvfb" scripts/live-check.sh build 20
stage "Debian package" scripts/package-test.sh build
stage "sanitizer and fuzzer build" env CC=clang CXX=clang++ scripts/build.sh build-fuzz -DZELVOR_FUZZ=ON \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -gline-tables-only" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -gline-tables-only"
stage "ctest under the sanitizers" sanitized_ctest
stage "fuzz targets, ${FUZZ_SECONDS} s each" scripts/fuzz.sh

