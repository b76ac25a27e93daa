#!/usr/bin/env bash
# differential_verdict.sh MERGE_BENCH FIXTURE_TOOL: the differential check's
# own verdicts. It fails for a merger that merges nothing (a file viewers open
# that no way merges is a difference, and a run that checked no file fails),
# and for one whose merged files qpdf --check only warns of (a cross-reference
# table off by a byte, which qpdf mends as it reads).
set -euo pipefail
merge=$1 fixture=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$fixture" write "$work/plain.pdf" one two
printf 'no PDF at all\n' >"$work/junk.pdf"
# A merger whose every offset is one byte off: a byte put in after the header.
cat >"$work/shifted-merger" <<SCRIPT
#!/usr/bin/env bash
"$merge" "\$@" && sed -i '3s/^/%/' "\${@: -1}"
SCRIPT
chmod +x "$work/shifted-merger"

failures=0
# expect WHAT MERGER FILE: the check fails, saying WHAT.
expect() {
  local said status=0
  said=$("$here/differential_check.sh" "$2" "$3" 2>&1) || status=$?
  if [ "$status" != 0 ] && grep -qF "$1" <<<"$said"; then
    echo "fails as it should: $1"
  else
    echo "WRONG VERDICT (exit $status, expected \"$1\"): $said" | head -5
    failures=$((failures + 1))
  fi
}
expect "DIFFERENT: plain.pdf: no way merges it, yet poppler or MuPDF opens it" /bin/false "$work/plain.pdf"
expect "no file was checked" /bin/false "$work/junk.pdf"
expect "DIFFERENT: plain.pdf: qpdf --check finds fault with the merged file" "$work/shifted-merger" "$work/plain.pdf"
[ "$failures" = 0 ]
