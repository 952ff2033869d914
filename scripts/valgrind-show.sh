#!/usr/bin/env bash
# Plays the default show headless under valgrind and fails on any memory error
# or leak in the player's own code (Mesa's and the system loader's own reports
# are suppressed in scripts/valgrind.supp). Run from a built tree:
#   scripts/valgrind-show.sh [BUILD_DIR] [FRAMES]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${1:-build}
frames=${2:-150}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cd "$build"
# One rasteriser thread: valgrind serialises threads anyway, and fewer make it faster.
LP_NUM_THREADS=0 valgrind --keep-debuginfo=yes --suppressions="$root/scripts/valgrind.supp" \
  --error-exitcode=1 --leak-check=full --log-file="$out/valgrind.log" \
  ./zelvor --render "$out/frames" --frames "$frames" --fps 4 --size 320x240 >/dev/null 2>"$out/player.log" || {
    cat "$out/valgrind.log" | tail -n 80
    echo "valgrind run of the show failed" >&2
    exit 1
  }
grep -E "ERROR SUMMARY|definitely lost:|indirectly lost:" "$out/valgrind.log"
echo "valgrind: $frames frames of the show, no error and no leak"
