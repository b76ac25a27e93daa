#!/usr/bin/env bash
# The real program in a real X window, driven with the keyboard as a person
# would: choose a folder and an output name in Qt's own dialogs, merge, and
# check the written file and that the window is still there.
#   end_to_end.sh PDF_MERGER FIXTURE_TOOL      (DISPLAY must name an X server)
set -euo pipefail
program=$1
fixture_tool=$2
if ! command -v xdotool >/dev/null; then
  echo "SKIPPED: xdotool is not installed (Debian package xdotool)"
  exit 77
fi

work=$(mktemp -d)
pid=
cleanup() {
  status=$?
  if [ "$status" -ne 0 ] && [ -s "$work/stderr" ]; then
    echo "the program's standard error:"
    cat "$work/stderr"
  fi
  if [ -n "$pid" ]; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT

# Typed names stay ASCII: xdotool types other characters by remapping a key
# on the fly, which a loaded machine can lose. (Names of every sort cross the
# window in the window tests.)
mkdir -p "$work/in folder" "$work/out"
"$fixture_tool" write "$work/in folder/b.pdf" b1 b2
"$fixture_tool" write "$work/in folder/第2章.pdf" chinese
"$fixture_tool" write "$work/in folder/A.pdf" A1
"$fixture_tool" write "$work/in folder/10.pdf" ten

# Qt's own dialogs, not a desktop's: the same on every machine.
env -u QT_QPA_PLATFORMTHEME QT_QPA_PLATFORM=xcb "$program" 2>"$work/stderr" &
pid=$!

# The visible windows of the program, one id a line.
windows() { xdotool search --onlyvisible --pid "$pid" 2>/dev/null || true; }
wait_for_window() {  # NAME: waits until a visible window of the program has that name
  for _ in $(seq 600); do
    for id in $(windows); do
      [ "$(xdotool getwindowname "$id")" = "$1" ] && { echo "$id"; return; }
    done
    sleep 0.05
  done
  echo "no window named '$1'; windows: $(for id in $(windows); do xdotool getwindowname "$id"; done)" >&2
  return 1
}
wait_for_other_window() {  # MAIN: waits for a visible window other than MAIN
  for _ in $(seq 600); do
    for id in $(windows); do
      [ "$id" != "$1" ] && { echo "$id"; return; }
    done
    sleep 0.05
  done
  echo "no dialog appeared" >&2
  return 1
}

# A dialog maps its window before it is ready for keys; on a loaded machine
# keys typed at once may be lost.
settle() { sleep 0.5; }
# Return accepts a dialog, unless its file-name completer has popped up in
# the meantime: then the first Return only takes the completion (the very
# text typed), and a second one accepts.
accept() {  # MAIN: presses Return until every window but MAIN has gone
  for _ in 1 2 3 4 5; do
    xdotool key Return
    for _ in $(seq 40); do
      [ "$(windows)" = "$1" ] && return
      sleep 0.05
    done
  done
  echo "a dialog stayed open: $(for id in $(windows); do xdotool getwindowname "$id"; done | paste -sd,)" >&2
  return 1
}

main=$(wait_for_window "PDF 合并工具 (Pro)")
read -r width height < <(xdotool getwindowgeometry "$main" | awk '/Geometry/ { split($2, s, "x"); print s[1], s[2] }')
[ "$width x $height" = "600 x 450" ] || { echo "window is $width x $height"; exit 1; }

# The folder button has the focus when the window opens.
xdotool windowfocus --sync "$main"
xdotool key space
dialog=$(wait_for_other_window "$main")
settle
xdotool windowfocus --sync "$dialog"
xdotool type --delay 20 "$work/in folder"
accept "$main"

# The focus is back on the folder button; Tab goes on to the merge button.
xdotool windowfocus --sync "$main"
xdotool key Tab space
save=$(wait_for_window "保存合并后的文件")
settle
xdotool windowfocus --sync "$save"
# Typed without an extension: the dialog adds ".pdf".
xdotool type --delay 20 "$work/out/merged"
xdotool key Return
info=$(wait_for_window "成功")
xdotool windowfocus --sync "$info"
accept "$main"

markers=$("$fixture_tool" markers "$work/out/merged.pdf" | paste -sd' ')
[ "$markers" = "ten A1 b1 b2 chinese" ] || { echo "merged pages: $markers"; exit 1; }
bookmarks=$("$fixture_tool" bookmarks "$work/out/merged.pdf" | paste -sd' ')
[ "$bookmarks" = "10 A b 第2章" ] || { echo "merged bookmarks: $bookmarks"; exit 1; }
kill -0 "$pid" || { echo "the program ended"; exit 1; }
[ "$(windows)" = "$main" ] || { echo "the window is gone"; exit 1; }
[ ! -s "$work/stderr" ] || { echo "the program wrote to standard error:"; cat "$work/stderr"; exit 1; }
echo "merged $markers into out/merged.pdf, bookmarked $bookmarks; the window is still open"
