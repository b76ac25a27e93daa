# debian_source DIR PACKAGE...: downloads Debian's source packages into DIR,
# through a deb-src entry kept for this step only. Sourced by the Windows scripts.
debian_source() {
  local dir=$1
  shift
  local entry=/etc/apt/sources.list.d/pdf-merger-windows-src.sources
  local as_root=()
  [ "$(id -u)" -eq 0 ] || as_root=(sudo)
  printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: bookworm bookworm-updates\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' |
    "${as_root[@]}" tee "$entry" >/dev/null
  trap '"${as_root[@]}" rm -f "$entry"' EXIT
  "${as_root[@]}" apt-get update -q >/dev/null
  mkdir -p "$dir"
  (cd "$dir" && apt-get source -q --download-only "$@")
  "${as_root[@]}" rm -f "$entry"
  "${as_root[@]}" apt-get update -q >/dev/null
  trap - EXIT
}
