#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each one over its corpus,
# then fuzzes it for FUZZ_SECONDS in all (default 60), as many targets at once
# as there are cores (FUZZ_PARALLEL). The corpus: fuzz/corpus/<target> (regression inputs kept in the
# repository) plus seeds written at run time by the project's own writers and
# taken from ../shared/testdata when present. A target that fails is reported
# with its input saved under FUZZ_OUT (default build-fuzz/findings), and the
# other targets still run; the script then exits 1.
# A longer run: FUZZ_SECONDS=3600 scripts/fuzz.sh [target ...]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${FUZZ_SECONDS:-60}
jobs=${FUZZ_JOBS:-2}
out=${FUZZ_OUT:-$root/build-fuzz/findings}
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELVOR_FUZZ=ON >/dev/null
cmake --build build-fuzz -j"$jobs" --target fuzz_all
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
targets=("$@")
if [[ ${#targets[@]} -eq 0 ]]; then
  mapfile -t targets < <(cd build-fuzz/fuzz && ls fuzz_* | grep -v '\.')
fi
# Targets change into a temporary folder of their own, so every path given to
# them is absolute.
export ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Each target runs on one core: FUZZ_PARALLEL (default the number of cores)
# of them run at once, and their summaries are printed in order.
parallel=${FUZZ_PARALLEL:-$(nproc)}
fuzz_one() {
  local target=$1 corpus="$work/$1" log="$out/$1.log"
  mkdir -p "$corpus"
  [[ -d fuzz/corpus/$target ]] && cp -r "fuzz/corpus/$target/." "$corpus/"
  "$root/build-fuzz/fuzz/seed_corpus" "$target" "$corpus" "$root/../shared/testdata"
  {
    echo "== $target: $(ls "$corpus" | wc -l) inputs, ${seconds}s"
    local options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$out/$target-"
      -print_final_stats=1)
    [[ -f fuzz/$target.dict ]] && options+=(-dict="$root/fuzz/$target.dict")
    if "$root/build-fuzz/fuzz/$target" "${options[@]}" "$corpus" >"$log" 2>&1; then
      grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb' "$log" || true
    else
      grep -E 'ERROR|runtime error|SUMMARY|Test unit written' "$log" | head -n 8 || true
      touch "$work/$target.failed"
    fi
  } >"$work/$target.summary"
}
running=0
for target in "${targets[@]}"; do
  if ((running >= parallel)); then
    wait -n || true
    running=$((running - 1))
  fi
  fuzz_one "$target" &
  running=$((running + 1))
done
wait
failed=()
for target in "${targets[@]}"; do
  cat "$work/$target.summary"
  [[ -e $work/$target.failed ]] && failed+=("$target")
done
if [[ ${#failed[@]} -gt 0 ]]; then
  echo "fuzzing found faults in: ${failed[*]} (inputs and logs in $out)"
  exit 1
fi
echo "fuzzing found nothing"
