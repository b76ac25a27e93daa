#!/usr/bin/env bash
# tagged_real_check.sh MERGE_BENCH: merges tagged documents as LibreOffice
# exports them (English, German, Chinese; headings, a link, a table, a
# described picture) with an untagged one among them, and checks with
# poppler that the merged file's structure holds every tagged document's
# structure and text, in merge order, as each document's own does.
set -euo pipefail
merge=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/in"
/usr/bin/python3 "$here/../bench/make_producer_corpus.py" libreoffice "$work/in" 3
/usr/bin/python3 "$here/../bench/make_producer_corpus.py" reportlab "$work/in" 1

# The structure as poppler reads it. Object references are numbered anew in
# the merged file, and qpdf writes dictionary keys in an order of its own, so
# numbers are left out and each run of attribute lines is sorted.
structure() {
  pdfinfo -struct-text "$1" 2>/dev/null | awk '
    /^ *Object [0-9]+ [0-9]+$/ { sub(/Object .*/, "Object") }
    /^ *\// { attributes[++n] = $0; next }
    { flush(); print }
    END { flush() }
    function flush(   i, j, t) {
      for (i = 2; i <= n; i++) for (j = i; j > 1 && attributes[j - 1] > attributes[j]; j--) {
        t = attributes[j]; attributes[j] = attributes[j - 1]; attributes[j - 1] = t
      }
      for (i = 1; i <= n; i++) print attributes[i]
      n = 0
    }'
}

"$merge" "$work/in" "$work/merged.pdf"
for input in "$work"/in/lo-*.pdf; do structure "$input"; done >"$work/expected"
structure "$work/merged.pdf" >"$work/actual"
status=0
pdfinfo "$work/merged.pdf" | grep -q '^Tagged: *yes' || { echo "the merged file is not tagged"; status=1; }
[ "$(pdfinfo "$work/merged.pdf" | awk '/^Pages:/ { print $2 }')" = 8 ] || { echo "pages lost"; status=1; }
lines=$(wc -l <"$work/expected")
if [ "$lines" -lt 100 ] || ! grep -q '请见' "$work/expected" || ! grep -q 'Link' "$work/expected"; then
  echo "the inputs' structure is not what this check expects ($lines lines)"
  status=1
fi
if ! diff -u "$work/expected" "$work/actual" >"$work/diff"; then
  echo "the merged structure differs from the documents' own:"
  head -40 "$work/diff"
  status=1
fi
qpdf --check "$work/merged.pdf" >/dev/null || { echo "qpdf finds the merged file damaged"; status=1; }
[ "$status" = 0 ] && echo "structure of 3 tagged documents kept ($lines lines of pdfinfo -struct-text)"
exit "$status"
