#!/usr/bin/env bash
# The tests that load on several threads, built with ThreadSanitizer in
# build-tsan/ and each run whole, REPEAT times (default 5): a data race
# between the loading threads and the parser's thread fails them even when
# the race did no visible harm in that run. A separate command: the extra
# build would take the test command past its time.
# Usage: scripts/tsan.sh [REPEAT]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
repeat=${1:-5}
targets=(test_scene_parallel test_player_command_line)
CC=clang CXX=clang++ cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELVOR_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="-fsanitize=thread -gline-tables-only" -DCMAKE_C_FLAGS="-fsanitize=thread -gline-tables-only" \
  -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread >/dev/null
cmake --build build-tsan -j"$(nproc)" --target "${targets[@]}" show
cd build-tsan
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/../scripts/tsan.supp"
tests/scene/test_scene_parallel --gtest_repeat="$repeat" --gtest_brief=1
# The player's own loads of the show, on the default threads.
tests/player/test_player_command_line --gtest_filter='LauncherRun.*' --gtest_brief=1
echo "tsan: no data race seen"
