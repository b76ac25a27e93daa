#!/usr/bin/env bash
# fresh-root-check.sh [--release bookworm|trixie] [--windows-cache] test|run
#
# Runs one of the README's two commands the way a new user would: in a
# minimal Debian root (12, bookworm, unless --release says 13, trixie) with
# nothing installed but git, on a clone of the project's committed main,
# with an empty environment (HOME and PATH only; the
# run command also gets a DISPLAY, an X server of this machine's, to show its
# window on). What this machine has installed plays no part.
#
#   test             bash tools/test.sh; prints its exit code and the log's end
#   run              bash tools/run.sh until the window shows; a screenshot of
#                    it is left in the work folder
#   --release NAME   the Debian release of the root: bookworm (the default) or
#                    trixie, from the archives of this machine's apt sources
#   --windows-cache  the root builds the Windows libraries and Qt into this
#                    machine's Windows build cache, or takes them from it
#                    (each build is named after what it is built from and
#                    with, so the two releases' builds stay apart)
#
# Needs root (debootstrap, chroot, mounts). The minimal root is made once and
# kept as a tarball (FRESH_ROOT_CACHE, default ~/.cache/pdf-merger/fresh-root);
# each check unpacks a new one under FRESH_ROOT_WORK (default
# /var/tmp/pdf-merger-fresh-root) and removes it afterwards; the log and the
# screenshot stay there.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/tools/debian_source.sh"

share_windows_cache=false
release=bookworm
while [ $# -gt 1 ]; do
  case $1 in
    --windows-cache) share_windows_cache=true ;;
    --release) release=${2:-}; shift ;;
    *) break ;;
  esac
  shift
done
mode=${1:-}
case $release in bookworm | trixie) ;; *) mode= ;; esac
case "$mode" in
  test | run) ;;
  *) sed -n '2,25s/^# \{0,1\}//p' "$0" >&2; exit 2 ;;
esac
[ "$(id -u)" -eq 0 ] || { echo "fresh-root-check.sh needs root (debootstrap, chroot, mounts)" >&2; exit 2; }

host_tools=(debootstrap)
[ "$mode" = run ] && host_tools+=(xvfb xdotool imagemagick)
"$top/tools/install_missing.sh" "${host_tools[@]}"

cache=${FRESH_ROOT_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/pdf-merger/fresh-root}
work=${FRESH_ROOT_WORK:-/var/tmp/pdf-merger-fresh-root}
tarball=$cache/$release-minbase.tar.gz
root=$work/$release-root
log=$work/$release-$mode.log
mkdir -p "$cache" "$work"

# The minimal root, from the Debian archives this machine's apt uses: each
# of its suites (the release, its updates, security) for the release asked.
if [ ! -f "$tarball" ]; then
  suites=$(archive_suites "$release")
  mirror=$(awk -v release="$release" '$2 == release { print $1; exit }' <<<"$suites")
  [ -n "$mirror" ] || { echo "no Debian archive in this machine's apt sources" >&2; exit 1; }
  rm -rf "$work/making"
  debootstrap --variant=minbase --include=git,ca-certificates "$release" "$work/making" "$mirror"
  rm -f "$work/making/etc/apt/sources.list"
  awk '{ printf "Types: deb\nURIs: %s\nSuites: %s\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n\n", $1, $2 }' \
    <<<"$suites" >"$work/making/etc/apt/sources.list.d/debian.sources"
  rm -f "$work/making/var/cache/apt/archives/"*.deb
  tar -C "$work/making" -czf "$tarball.part" . && mv "$tarball.part" "$tarball"
  rm -rf "$work/making"
fi

# Everything the check starts in the root ends with it, and so do its mounts.
mounts=()
cleanup() {
  local process
  for process in /proc/[0-9]*; do
    [ "$(readlink "$process/root" 2>/dev/null)" = "$root" ] && kill -9 "${process#/proc/}" 2>/dev/null
  done
  [ -n "${xserver:-}" ] && kill "$xserver" 2>/dev/null
  sleep 1
  local i
  for ((i = ${#mounts[@]} - 1; i >= 0; --i)); do
    umount -l "${mounts[i]}" 2>/dev/null || true
  done
  # A bind mount is on the same file system: removing the root through one
  # would remove what it shows.
  if grep -q " $root/" /proc/mounts; then
    echo "$root is left as it is: something is still mounted in it" >&2
    return
  fi
  rm -rf --one-file-system "$root"
}
trap cleanup EXIT
mount_in_root() {  # mount_in_root TARGET MOUNT-ARGS...
  local target=$root$1
  shift
  mkdir -p "$target"
  mount "$@" "$target"
  mounts+=("$target")
}

rm -rf --one-file-system "$root"
mkdir -p "$root"
tar -C "$root" -xzf "$tarball"
cp /etc/resolv.conf "$root/etc/resolv.conf"
mount_in_root /proc -t proc proc
mount_in_root /sys -t sysfs sysfs
mount_in_root /dev --bind /dev
mount_in_root /dev/pts -t devpts devpts
mount_in_root /dev/shm -t tmpfs tmpfs
mount_in_root /tmp -t tmpfs tmpfs

git clone -q --branch main "file://$top" "$root/root/project"
echo "fresh root: $root, project at $(git -C "$root/root/project" log -1 --format='%h %s')"
if $share_windows_cache; then
  windows_cache=${WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/pdf-merger/windows}
  mkdir -p "$windows_cache"
  mount_in_root /root/.cache/pdf-merger/windows --bind "$windows_cache"
  echo "Windows build cache shared with $windows_cache"
fi

in_root() {  # in_root [NAME=VALUE...] COMMAND: in the project, with an empty environment
  chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    "$@"
}

start=$(date +%s)
if [ "$mode" = test ]; then
  set +e
  in_root bash -c 'cd /root/project && bash tools/test.sh' >"$log" 2>&1
  status=$?
  set -e
  echo "bash tools/test.sh: exit $status after $(($(date +%s) - start)) s; the log's end ($log):"
  tail -n 40 "$log"
  exit "$status"
fi

# The run command: an X server of this machine's, its socket shared with the root.
display=97
while [ -e "/tmp/.X11-unix/X$display" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xserver=$!
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
mount_in_root /tmp/.X11-unix --bind /tmp/.X11-unix
in_root DISPLAY=":$display" bash -c 'cd /root/project && exec bash tools/run.sh' >"$log" 2>&1 &
program=$!
window=
while [ -z "$window" ] && kill -0 "$program" 2>/dev/null && (($(date +%s) - start < 3600)); do
  sleep 2
  window=$(DISPLAY=":$display" xdotool search --onlyvisible --class pdf-merger 2>/dev/null | head -n 1 || true)
done
if [ -z "$window" ]; then
  echo "bash tools/run.sh showed no window after $(($(date +%s) - start)) s; the log's end ($log):"
  tail -n 40 "$log"
  exit 1
fi
sleep 2  # the first frame painted
DISPLAY=":$display" import -window root "$work/$release-run-window.png"
echo "bash tools/run.sh: the window showed after $(($(date +%s) - start)) s; screenshot: $work/$release-run-window.png"
tail -n 5 "$log"
