#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test:
#   1. a normal build of the player and its tools (build-player/, no tests);
#   2. alongside the next build, on the core it leaves idle at times:
#      a. valgrind over 150 frames of the default show, with that player;
#      b. the live player under Xvfb for 20 s of random keys, focus changes
#         and resizes (scripts/live-check.sh);
#      c. the Debian package: made with cpack, installed with apt-get, the
#         bundled show rendered by the installed player, removed
#         (scripts/package-test.sh; it changes the system, so it runs once);
#   3. a clang build of everything with AddressSanitizer,
#      UndefinedBehaviorSanitizer and fuzzing coverage (build-fuzz/);
#   4. its tests under ctest, one test per process;
#   5. each of its test programs whole in one process, so a test that leaves
#      state behind for the next one fails here;
#   6. every fuzz target of that build over its seeds and corpus, then fuzzed
#      for FUZZ_SECONDS (default here 10; scripts/fuzz.sh alone defaults to a
#      longer run), as many targets at once as there are cores.
# The tests are built once, with the sanitizers, which see more than a plain
# build would; the plain build is what valgrind and the package need. Each
# stage's time is printed at the end.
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

# Stages that use little of a core run in the background while the next
# build runs; their output is shown when they are waited for.
side_logs=$(mktemp -d)
side_names=()
side_pids=()
side_stage() {
  local name=$1 index=${#side_names[@]}
  shift
  (
    exec 3>"$side_logs/$index.log" 4>&3 >&3 2>&3
    stage "$name" "$@"
    printf '%s\n' "${times[@]: -1}" >"$side_logs/$index.time"
  ) &
  side_names+=("$name")
  side_pids+=($!)
}
wait_side_stages() {
  local failed=0 i
  for i in "${!side_pids[@]}"; do
    wait "${side_pids[$i]}" || failed=1
    cat "$side_logs/$i.log"
    [[ -f $side_logs/$i.time ]] && times+=("$(cat "$side_logs/$i.time")")
  done
  rm -rf "$side_logs"
  return $failed
}

in_fuzz_build() {
  (cd build-fuzz && ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 "$@")
}

# Line tables are all the tests and valgrind's reports need; full debug
# information would make both builds much slower to compile and link.
stage "player build" scripts/build.sh build-player -DZELVOR_TESTS=OFF -DZELVOR_BENCH=OFF \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1"
# The player over the default show under valgrind: no memory error, no leak.
# Mesa, SDL and dbus keep allocations that LeakSanitizer reports in every GL
# program, so leak checking is left to this run.
side_stage "valgrind over the show" scripts/valgrind-show.sh build-player 150
side_stage "live keys under Xvfb" scripts/live-check.sh build-player 20
side_stage "Debian package" scripts/package-test.sh build-player
stage "sanitizer and fuzzer build" env CC=clang CXX=clang++ scripts/build.sh build-fuzz -DZELVOR_FUZZ=ON \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -gline-tables-only" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -gline-tables-only"
wait_side_stages
stage "ctest under the sanitizers" in_fuzz_build ctest --output-on-failure -j"$jobs"
stage "test programs run whole" env ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 \
  UBSAN_OPTIONS=print_stacktrace=1 scripts/run-test-programs.sh build-fuzz
stage "fuzz targets, ${FUZZ_SECONDS} s each" scripts/fuzz.sh
