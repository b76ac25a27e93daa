#!/usr/bin/env bash
# differential_check.sh MERGE_BENCH FILE...: merges each FILE alone and
# between two other documents three ways: copying objects as stored, writing
# every object from the reader's value of it (merge_bench --as-parsed), and
# reading every document in the reader's repair mode (--repaired); and checks
# that the three give the same document: the same pages (poppler's
# renders, pixel for pixel), the same text, the same bookmarks, links and
# fields (qpdf's JSON of them, object numbers left out), and that qpdf finds
# nothing to warn of in any (the merge writes no damage, whatever the input
# had). The file's own pages must also render merged between others as they
# do merged alone. A FILE that no way can merge is a difference when poppler
# or MuPDF opens it, and skipped, said so, when neither does; one that only
# some ways merge is a difference. The check fails when it checked no file.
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

# first_lines [FILE]: what a tool said, its first three lines on one.
first_lines() {
  head -3 "$@" | paste -sd';' -
}

# described PDF: what qpdf says of its bookmarks, links and fields, and the
# text, with object numbers left out; fails, saying what qpdf or poppler
# said, when either finds fault with the file.
described() {
  qpdf --json --json-key=outlines --json-key=acroform --json-key=pages "$1" >"$work/json" 2>"$work/said" ||
    { first_lines "$work/said"; return 1; }
  sed -E 's/[0-9]+ [0-9]+ R/R/g; s/"object": "[^"]*"/"object"/g' "$work/json"
  pdftotext -layout "$1" - 2>"$work/said" || { first_lines "$work/said"; return 1; }
}

# checked PDF: qpdf --check finds neither error nor anything to warn of
# (exit 3: warnings, which is what a broken cross-reference table gives).
checked() {
  qpdf --check "$1" >"$work/check" 2>&1 || { grep -v '^checking \|^PDF Version\|^File is not' "$work/check" | first_lines; return 1; }
}

# opened PDF: poppler or MuPDF opens it.
opened() {
  pdfinfo "$1" >/dev/null 2>&1 || mutool info "$1" >/dev/null 2>&1
}

failures=0 checked_files=0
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
    merged=
    for way in stored parsed repaired; do
      option=()
      [ "$way" = parsed ] && option=(--as-parsed)
      [ "$way" = repaired ] && option=(--repaired)
      "$merge" "${option[@]}" "$work/$folder" "$work/$folder-$way.pdf" 2>/dev/null && merged+=1 || merged+=0
    done
    if [ "$merged" = 000 ] && ! opened "$file"; then
      echo "skipped: $name: no way merges it, and neither poppler nor MuPDF opens it"
      continue 2
    fi
    [ "$folder" = alone ] && checked_files=$((checked_files + 1))
    [ "$merged" = 000 ] && { fail "$name" "no way merges it, yet poppler or MuPDF opens it"; continue 2; }
    [ "$merged" = 111 ] || { fail "$name" "only some ways merge it ($folder: stored, parsed, repaired: $merged)"; continue 2; }
    for way in stored parsed repaired; do
      said=$(checked "$work/$folder-$way.pdf") || fail "$name" "qpdf --check finds fault with the merged file ($folder, $way): $said"
      renders "$work/$folder-$way.pdf" >"$work/$folder-$way.renders"
      described "$work/$folder-$way.pdf" >"$work/$folder-$way.text" ||
        fail "$name" "qpdf --json or pdftotext finds fault with the merged file ($folder, $way): $(tail -1 "$work/$folder-$way.text")"
    done
    for way in parsed repaired; do
      cmp -s "$work/$folder-stored.renders" "$work/$folder-$way.renders" ||
        fail "$name" "pages render differently ($folder, stored and $way)"
      cmp -s "$work/$folder-stored.text" "$work/$folder-$way.text" ||
        fail "$name" "text, bookmarks, links or fields differ ($folder, stored and $way): $(diff "$work/$folder-stored.text" "$work/$folder-$way.text" | head -5)"
    done
  done
  # The file's pages merged between the side documents, as merged alone.
  sed '1d;$d' "$work/between-stored.renders" | cmp -s - "$work/alone-stored.renders" ||
    fail "$name" "its pages render differently merged between others"
done
echo "$checked_files of $# files checked, $failures differences"
[ "$checked_files" -gt 0 ] || { echo "no file was checked"; exit 1; }
[ "$failures" = 0 ]
