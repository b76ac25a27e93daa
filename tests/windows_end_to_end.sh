#!/usr/bin/env bash
# windows_end_to_end.sh SETUP FIXTURE_TOOL SCREENSHOTS: the Windows program as
# a Windows user gets it, under wine64 (DISPLAY must name an X server):
# installed silently by its installer into a fresh prefix, started from where
# the Start menu entry points, driven with the keyboard through wine's own
# folder and save dialogs: a merge that succeeds and one that fails, the
# dark look from the Windows setting, then uninstalled silently. Screenshots
# go to SCREENSHOTS.
set -euo pipefail
setup=$1 fixture_tool=$2 screenshots=$3
work=$(mktemp -d)
program_pid=
. "$(dirname "$0")/wine_prefix.sh" "$work/prefix"
# Wine's server and helpers are ended before their prefix goes, which names them.
trap '"$wineserver" -k 2>/dev/null || true; wait; rm -rf "$work"' EXIT
mkdir -p "$screenshots"
rm -f "$screenshots"/wine-*.png
shot() { import -window root "$screenshots/wine-$1.png" || fail "no screenshot of $1"; }
users=$WINEPREFIX/drive_c/users/$(id -un)
installed=$users/AppData/Local/Programs/PDF\ Merger
shortcut=$users/AppData/Roaming/Microsoft/Windows/Start\ Menu/Programs/PDF\ 批量合并.lnk
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\PDFMerger'
fail() {
  import -window root "$screenshots/wine-failure.png" 2>/dev/null || true
  echo "FAILED: $* (the screen: $screenshots/wine-failure.png)" >&2
  exit 1
}
look() {  # look DARK: the Windows light or dark setting
  "$wine" reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize' \
    /v AppsUseLightTheme /t REG_DWORD /d "$((1 - $1))" /f >/dev/null 2>&1 ||
    fail "wine's registry did not take the look"
}

"$wine" "$(windows_path "$setup")" /S || fail "the installer exited with $?"
[ -f "$installed/pdf-merger.exe" ] || fail "nothing installed at $installed"
[ -f "$shortcut" ] || fail "no Start menu entry"
"$wine" reg query "$key" /v UninstallString >/dev/null 2>&1 || fail "no uninstaller registered"
echo "installed into $installed, with a Start menu entry and an uninstaller"

window_named() {  # waits until a window of that name is shown, prints its id
  for _ in $(seq 400); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1 || true)
    [ -n "$id" ] && { echo "$id"; return; }
    sleep 0.1
  done
  fail "no window named '$1'"
}
gone() {  # gone NAME [TENTHS]: waits until no window of that name is shown
  for _ in $(seq "${2:-100}"); do
    [ -z "$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null)" ] && return
    sleep 0.1
  done
  return 1
}
# Wine's folder dialog takes a typed folder with one Return, or opens it
# with the first and takes it with the second: Return until it has gone
# (one more would press the folder button again). On a busy machine the
# dialog takes seconds to go, so each Return is given ten.
accept() {  # accept NAME
  for _ in 1 2 3; do
    xdotool key Return
    gone "$1" 100 && return
  done
  fail "the window '$1' stayed open"
}
start_program() {
  (cd "$installed" && exec "$wine" "C:\\users\\$(id -un)\\AppData\\Local\\Programs\\PDF Merger\\pdf-merger.exe") \
    >"$work/stdout" 2>"$work/stderr" &
  program_pid=$!
  main=$(window_named 'PDF 合并工具 \(Pro\)')
  sleep 1
}
stop_program() {
  kill "$program_pid" 2>/dev/null || true
  wait "$program_pid" 2>/dev/null || true
  program_pid=
  gone 'PDF 合并工具 \(Pro\)' || fail "the program's window stayed open"
}
# One merge through the dialogs, from the keyboard: the folder typed as a
# Windows path, the output name without ".pdf". Leaves the box that ends it
# open, its id in $box, and the focus back on the folder button.
merge() {  # merge FOLDER OUTPUT_WITHOUT_EXTENSION BOX_TITLE SCREENSHOT_NAME
  xdotool windowfocus --sync "$main"
  xdotool key space  # the folder button
  folder_dialog=$(window_named 'Select Folder|选择文件夹|浏览文件夹')
  sleep 1
  xdotool windowfocus --sync "$folder_dialog"
  xdotool type --delay 40 "$(windows_path "$1")"
  accept 'Select Folder|选择文件夹|浏览文件夹'
  sleep 0.5
  shot "$4-folder-chosen"
  xdotool windowfocus --sync "$main"
  xdotool key Tab space  # back on the folder button; Tab goes on to the merge button
  save=$(window_named '保存合并后的文件')
  sleep 1
  xdotool windowfocus --sync "$save"
  xdotool type --delay 40 "$(windows_path "$2")"
  xdotool key Return
  box=$(window_named "$3")
  sleep 0.5
}
dismiss() {  # dismiss ID TITLE
  xdotool windowfocus --sync "$1"
  accept "$2"
  xdotool windowfocus --sync "$main"
  xdotool key shift+Tab  # from the merge button back to the folder button
}

# Names whose code-point order is not their order by case, number or locale.
folder=$work/第1卷
mkdir "$folder" "$work/out"
"$fixture_tool" write "$folder/b.pdf" b1 b2
"$fixture_tool" write "$folder/第2章.pdf" chinese
"$fixture_tool" write "$folder/A.pdf" A1
"$fixture_tool" write "$folder/10.pdf" ten
look 0
start_program
shot light-initial
merge "$folder" "$work/out/merged" '成功' light
shot light-success
dismiss "$box" '成功'
pages=$("$fixture_tool" markers "$work/out/merged.pdf" | paste -sd' ')
[ "$pages" = "ten A1 b1 b2 chinese" ] || fail "merged pages: $pages"
echo "merged $folder into out/merged.pdf (the dialog added .pdf): $pages"

# A folder holding a file that is no PDF: the error box, and no output.
mkdir "$work/坏"
"$fixture_tool" write "$work/坏/1.pdf" one
echo "not a PDF" >"$work/坏/2.pdf"
merge "$work/坏" "$work/out/bad" '错误' light-damaged
shot light-error
dismiss "$box" '错误'
[ ! -e "$work/out/bad.pdf" ] || fail "a failed merge wrote its output"
echo "a folder with a damaged PDF: the error box, no output file"
stop_program

look 1
start_program
shot dark-initial
# The frame's colour, at the top left of the window, inside the card.
read -r x y < <(xdotool getwindowgeometry "$main" | awk '/Position/ { split($2, p, ","); print p[1] + 60, p[2] + 30 }')
brightness=$(/usr/bin/convert "$screenshots/wine-dark-initial.png" -colorspace Gray -format "%[fx:int(255*p{$x,$y})]" info:)
[ "$brightness" -lt 100 ] || fail "the window is not dark (brightness $brightness at $x,$y)"
echo "dark Windows setting: the window is dark (card brightness $brightness of 255)"
stop_program
[ ! -s "$work/stderr" ] || { echo "the program wrote to standard error:"; cat "$work/stderr"; }

"$wine" "$installed/uninstall.exe" /S || fail "the uninstaller exited with $?"
for _ in $(seq 100); do
  [ ! -e "$installed" ] && break
  sleep 0.2
done
[ ! -e "$installed" ] || fail "the uninstaller left $installed"
[ ! -e "$shortcut" ] || fail "the uninstaller left the Start menu entry"
! "$wine" reg query "$key" >/dev/null 2>&1 || fail "the uninstaller left its registry key"
echo "uninstalled silently: folder, Start menu entry and registry key gone"
