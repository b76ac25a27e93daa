#!/usr/bin/env bash
# layers_render_check.sh MERGE_BENCH FIXTURE_TOOL: merges documents whose
# content belongs to layers in every way their documents may leave it (no
# layers listed at all, a group no one lists, default states off or left
# unchanged) between documents with layers of their own, and checks that
# each page renders merged exactly as alone, in poppler and in MuPDF.
set -euo pipefail
merge=$1 fixture=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$here/page_renders.sh"

for layers in unlisted-form all-off marked annotation base-off base-unchanged; do
  folder=$work/$layers
  mkdir "$folder"
  "$fixture" layers "$folder/a.pdf" before listed  # a layer of its own, shown
  "$fixture" layers "$folder/m.pdf" "$layers" "$layers"
  "$fixture" rich "$folder/z.pdf" Z 3               # a layer of its own, hidden
  for viewer in poppler mupdf; do
    check "$folder"
  done
done

echo "$failures page(s) render differently"
[ "$failures" -eq 0 ]
