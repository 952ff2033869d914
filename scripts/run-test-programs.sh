#!/usr/bin/env bash
# Runs every test program of a built tree whole, in one process each (ctest
# runs one test per process, which hides tests that leave state behind for
# the next one). Programs run from their own build folder with the
# environment ctest gives them, two at a time; the log of a program that
# fails is printed. Run from the checkout:
#   scripts/run-test-programs.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
jobs=${TEST_JOBS:-$(nproc)}
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy LIBGL_ALWAYS_SOFTWARE=1
mapfile -t programs < <(find "$build/tests" -type f -perm -u+x \( -name 'test_*' -o -name 'robustness_*' \) | sort)
if [[ ${#programs[@]} -eq 0 ]]; then
  echo "no test programs under $build/tests" >&2
  exit 1
fi

run() {
  local program=$1 name
  name=$(basename "$program")
  if (cd "$(dirname "$program")" && "$program" >"$logs/$name.log" 2>&1); then
    echo "passed whole: $name"
  else
    echo "FAILED whole: $name" >&2
    tail -n 60 "$logs/$name.log" >&2
    touch "$logs/$name.failed"
  fi
}

running=0
for program in "${programs[@]}"; do
  if ((running >= jobs)); then
    wait -n || true
    running=$((running - 1))
  fi
  run "$program" &
  running=$((running + 1))
done
wait
failed=$(find "$logs" -name '*.failed' | wc -l)
if ((failed > 0)); then
  echo "$failed of ${#programs[@]} test programs failed when run whole" >&2
  exit 1
fi
echo "all ${#programs[@]} test programs pass run whole"
