#!/usr/bin/env bash
# Sets everything up, builds, and starts the program.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
program=build/release/app/pdf-merger
if [ ! -x "$program" ]; then
  echo "The core is built (build/release); the window does not exist yet."
  exit 0
fi
exec "$program"
