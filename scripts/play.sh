#!/usr/bin/env bash
# Installs what is missing, builds, and plays the default show full-screen.
# Extra arguments go to the player (for example --window).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# Only the player and the show: the tests and benchmarks are the test command's.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target zelvor show
cd build
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "No display: playing under xvfb-run (nothing visible; use --render DIR --frames N to get pictures)." >&2
  exec xvfb-run -a -s "-screen 0 640x480x24" ./zelvor "$@"
fi
exec ./zelvor "$@"
