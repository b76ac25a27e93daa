#!/usr/bin/env bash
# Sets everything up, builds, and starts the program.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
program=build/release/app/pdf-merger
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display to open the window on: start it from a desktop session, or in a virtual X display with: xvfb-run -a $program"
  exit 1
fi
exec "$program"
