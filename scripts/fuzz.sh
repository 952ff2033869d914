#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each one over its seed
# corpus, then for FUZZ_SECONDS more (default 60). Seeds: fuzz/corpus/<target>
# (regression inputs kept in the repository) plus seeds written at run time by
# the project's own writers and taken from ../shared/testdata when present.
# A longer run: FUZZ_SECONDS=3600 scripts/fuzz.sh [target ...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELVOR_FUZZ=ON >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target fuzz_all
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
targets=("$@")
if [[ ${#targets[@]} -eq 0 ]]; then
  mapfile -t targets < <(cd build-fuzz/fuzz && ls fuzz_* | grep -v '\.' )
fi
export ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
for target in "${targets[@]}"; do
  corpus="$work/$target"
  mkdir -p "$corpus"
  [[ -d fuzz/corpus/$target ]] && cp -r fuzz/corpus/$target/. "$corpus/"
  build-fuzz/fuzz/seed_corpus "$target" "$corpus" ../shared/testdata
  echo "== $target: $(ls "$corpus" | wc -l) seeds, ${seconds}s"
  build-fuzz/fuzz/$target -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 "$corpus" 2>"$work/$target.log" || { tail -n 60 "$work/$target.log"; exit 1; }
  grep -E '^stat::number_of_executed_units|^Done' "$work/$target.log" | tail -n 2
done
