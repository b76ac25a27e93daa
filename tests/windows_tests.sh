#!/usr/bin/env bash
# windows_tests.sh BUILD FIXTURE_TOOL: runs the Windows build's tests under
# wine64 (DISPLAY must name an X server), then merge_bench.exe on a folder
# given as a Windows path with a name outside any ANSI code page. The
# documents are written and read back by the Linux build's fixture tool.
set -euo pipefail
build=$1 fixture_tool=$2
. "$(dirname "$0")/wine_prefix.sh" "$build/wineprefix"

ctest --test-dir "$build" --output-on-failure -j 2 --timeout 300

work=$(mktemp -d)
mkdir "$work/第1卷"
"$fixture_tool" write "$work/第1卷/b.pdf" b1 b2
"$fixture_tool" write "$work/第1卷/Ａ.pdf" fullwidth
"$fixture_tool" write "$work/第1卷/a.pdf" a1
"$wine" "$build/bench/merge_bench.exe" "$(windows_path "$work/第1卷")" "$(windows_path "$work/merged.pdf")"
pages=$("$fixture_tool" markers "$work/merged.pdf" | paste -sd' ')
rm -rf "$work"
[ "$pages" = "a1 b1 b2 fullwidth" ] || { echo "merge_bench.exe gave pages: $pages"; exit 1; }
echo "merge_bench.exe merged a folder named 第1卷: $pages"
