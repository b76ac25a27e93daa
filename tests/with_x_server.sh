#!/usr/bin/env bash
# Runs a command with DISPLAY set to a private Xvfb server, which ends with it.
# Exits 77 (skipped) where Xvfb is not installed.
set -euo pipefail
if ! command -v Xvfb >/dev/null; then
  echo "SKIPPED: Xvfb is not installed (Debian package xvfb)"
  exit 77
fi
runtime=$(mktemp -d)
exec 3>"$runtime/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >"$runtime/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; rm -rf "$runtime"' EXIT
for _ in $(seq 100); do
  [ -s "$runtime/display" ] && break
  sleep 0.05
done
[ -s "$runtime/display" ] || { echo "Xvfb did not start:"; cat "$runtime/xvfb.log"; exit 1; }
export DISPLAY=":$(head -n1 "$runtime/display")"
export XDG_RUNTIME_DIR=$runtime
"$@"
