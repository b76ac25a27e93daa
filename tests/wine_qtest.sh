#!/usr/bin/env bash
# wine_qtest.sh WINE TEST.exe [ARGS...]: runs a Qt Test program under wine and
# prints its log. (Under wine, Qt Test writes nothing to a pipe: the log goes
# through a file.)
set -uo pipefail
wine=$1 program=$2
shift 2
log=$(mktemp)
"$wine" "$program" -o "$log,txt" "$@"
status=$?
cat "$log"
rm -f "$log"
exit "$status"
