#!/usr/bin/env bash
# differential_check.sh MERGE_BENCH FILE...: merges each FILE alone and
# between two other documents, once copying objects as stored and once
# writing every object as qpdf reads it (merge_bench --as-parsed), and checks
# that the two ways give the same document: the same pages (poppler's
# renders, pixel for pixel), the same text, the same bookmarks, links and
# fields (qpdf's JSON of them, object numbers left out), and that qpdf finds
# no error in either. The file's own pages must also render merged between
# others as they do merged alone. A FILE that neither way can merge is
# skipped, and said so; one that only one way merges fails the check.
set -euo pipefail
merge=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Two small documents to merge a file between: a page of text each.
/usr/bin/python3 - "$work" <<'EOF'
import sys
from reportlab.pdfgen import canvas
for side in "az":
    c = canvas.Canvas(f"{sys.argv[1]}/side-{side}.pdf", invariant=1)
    c.drawString(72, 720, f"side document {side}")
    c.showPage()
    c.save()
EOF

# renders PDF: one checksum line per page, at a low resolution.
renders() {
  rm -rf "$work/pages" && mkdir "$work/pages"
  pdftoppm -r 24 "$1" "$work/pages/p" 2>/dev/null
  for page in "$work"/pages/p*; do md5sum <"$page" | cut -d' ' -f1; done
}

# described PDF: what qpdf says of its bookmarks, links and fields, and the
# text, with object numbers left out.
described() {
  qpdf --json --json-key=outlines --json-key=acroform --json-key=pages "$1" 2>/dev/null |
    sed -E 's/[0-9]+ [0-9]+ R/R/g; s/"object": "[^"]*"/"object"/g'
  pdftotext -layout "$1" - 2>/dev/null
}

# checked PDF: qpdf finds no error (warnings about the input's own damage,
# kept as it was, are no failure).
checked() {
  local status=0
  qpdf --check "$1" >"$work/check" 2>&1 || status=$?
  [ "$status" = 0 ] || [ "$status" = 3 ] || { cat "$work/check"; return 1; }
}

failures=0
fail() {
  echo "DIFFERENT: $1: $2"
  failures=$((failures + 1))
}

for file in "$@"; do
  name=$(basename "$file")
  rm -rf "$work/alone" "$work/between" && mkdir "$work/alone" "$work/between"
  cp "$file" "$work/alone/m.pdf"
  cp "$file" "$work/between/m.pdf"
  cp "$work/side-a.pdf" "$work/between/a.pdf"
  cp "$work/side-z.pdf" "$work/between/z.pdf"
  for folder in alone between; do
    stored_ok=0 parsed_ok=0
    "$merge" "$work/$folder" "$work/$folder-stored.pdf" 2>/dev/null && stored_ok=1
    "$merge" --as-parsed "$work/$folder" "$work/$folder-parsed.pdf" 2>/dev/null && parsed_ok=1
    if [ "$stored_ok$parsed_ok" = 00 ]; then
      echo "skipped: $name: neither way merges it"
      continue 2
    fi
    [ "$stored_ok$parsed_ok" = 11 ] || { fail "$name" "only one way merges it ($folder)"; continue 2; }
    for way in stored parsed; do
      checked "$work/$folder-$way.pdf" || fail "$name" "qpdf finds errors ($folder, $way)"
    done
    renders "$work/$folder-stored.pdf" >"$work/$folder-stored.renders"
    renders "$work/$folder-parsed.pdf" >"$work/$folder-parsed.renders"
    cmp -s "$work/$folder-stored.renders" "$work/$folder-parsed.renders" || fail "$name" "pages render differently ($folder)"
    described "$work/$folder-stored.pdf" >"$work/$folder-stored.text"
    described "$work/$folder-parsed.pdf" >"$work/$folder-parsed.text"
    cmp -s "$work/$folder-stored.text" "$work/$folder-parsed.text" ||
      fail "$name" "text, bookmarks, links or fields differ ($folder): $(diff "$work/$folder-stored.text" "$work/$folder-parsed.text" | head -5)"
  done
  # The file's pages merged between the side documents, as merged alone.
  sed '1d;$d' "$work/between-stored.renders" | cmp -s - "$work/alone-stored.renders" ||
    fail "$name" "its pages render differently merged between others"
done
echo "$# files checked, $failures differences"
[ "$failures" = 0 ]
