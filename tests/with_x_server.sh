#!/usr/bin/env bash
# Runs a command with DISPLAY set to a private Xvfb server, which ends with it.
# Exits 77 (skipped) where Xvfb is not installed.
#
# The display number is picked at random rather than the lowest free one:
# servers of tests that run one after another would otherwise get the same
# number, and one that is shutting down removes the socket of the next.
# A number is taken only where no socket of that display is bound, seen by
# the kernel (test runs in other roots have their own /tmp, and their own
# lock files). The server listens on its socket file alone, not also on the
# abstract socket of its number, which clients try first: a client in
# another root would otherwise reach it instead of its own.
set -euo pipefail
if ! command -v Xvfb >/dev/null; then
  echo "SKIPPED: Xvfb is not installed (Debian package xvfb)"
  exit 77
fi
runtime=$(mktemp -d)
xvfb=
trap '[ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null; [ -n "$xvfb" ] && wait "$xvfb" 2>/dev/null; rm -rf "$runtime"' EXIT
for _ in $(seq 20); do
  display=$((100 + RANDOM % 800))
  [ -e "/tmp/.X$display-lock" ] && continue
  grep -q "X11-unix/X$display\$" /proc/net/unix 2>/dev/null && continue
  Xvfb ":$display" -screen 0 1280x800x24 -nolisten tcp -nolisten local >"$runtime/xvfb.log" 2>&1 &
  xvfb=$!
  for _ in $(seq 200); do
    [ -S "/tmp/.X11-unix/X$display" ] && break
    kill -0 "$xvfb" 2>/dev/null || break
    sleep 0.05
  done
  [ -S "/tmp/.X11-unix/X$display" ] && kill -0 "$xvfb" 2>/dev/null && break
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  xvfb=
done
[ -n "$xvfb" ] || { echo "Xvfb did not start:"; cat "$runtime/xvfb.log"; exit 1; }
export DISPLAY=":$display"
export XDG_RUNTIME_DIR=$runtime
"$@"
