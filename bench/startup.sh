#!/usr/bin/env bash
# Time from starting pdf-merger to its window shown, in a private Xvfb
# server; prints every run and the median. RUNS (default 9).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${DISPLAY:-}" ]; then
  exec tests/with_x_server.sh "$0" "$@"
fi
runs=${RUNS:-9}
program=${PROGRAM:-build/release/app/pdf-merger}
samples=()
for ((i = 0; i < runs; i++)); do
  start=$(date +%s%N)
  QT_QPA_PLATFORM=xcb "$program" &
  pid=$!
  until xdotool search --onlyvisible --pid "$pid" >/dev/null 2>&1; do sleep 0.005; done
  shown=$(date +%s%N)
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  samples+=($(((shown - start) / 1000000)))
done
echo "start to window shown, ms: ${samples[*]}"
printf '%s\n' "${samples[@]}" | sort -n | awk '{ v[NR] = $1 } END { print "median ms: " v[int((NR + 1) / 2)] }'
