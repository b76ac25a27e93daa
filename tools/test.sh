#!/usr/bin/env bash
# Sets everything up, builds, and runs every test through CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh

# run_tests PRESET: runs the preset's tests, then says which were skipped and
# why (those that need root, an X server...), whether or not all passed.
run_tests() {
  local status=0
  ctest --preset "$1" || status=$?
  tools/skipped_tests.sh "build/$1/junit.xml"
  return "$status"
}
run_tests release

# The same tests again, built with AddressSanitizer and UndefinedBehaviorSanitizer.
cmake --preset asan >/dev/null
cmake --build --preset asan
run_tests asan

# The program and its tests cross-built for Windows, run under wine, packaged, installed and used.
tools/windows.sh
