#!/usr/bin/env bash
# The live player under Xvfb with random key presses (the playback keys
# among them), focus changes and window resizes for SECONDS (default 20):
# it must not crash, and its tracked memory must end where it started
# (tools/zelvor-live-check). Usage: scripts/live-check.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
seconds=${2:-20}
cd "$build"
env -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 800x600x24" \
  tools/zelvor-live-check/zelvor-live-check --seconds "$seconds"
