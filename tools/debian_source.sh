# debian_source DIR PACKAGE...: downloads Debian's source packages into DIR,
# through deb-src entries kept for this step only: one for each archive and
# suite of this machine's apt sources. Sourced by the Windows scripts.
debian_source() {
  local dir=$1
  shift
  local entry=/etc/apt/sources.list.d/pdf-merger-windows-src.sources
  local as_root=()
  [ "$(id -u)" -eq 0 ] || as_root=(sudo)
  apt-get indextargets --format '$(REPO_URI) $(RELEASE)' 'Created-By: Packages' | sort -u |
    awk '{ printf "Types: deb-src\nURIs: %s\nSuites: %s\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n\n", $1, $2 }' |
    "${as_root[@]}" tee "$entry" >/dev/null
  [ -s "$entry" ] || { echo "no Debian archive in this machine's apt sources" >&2; return 1; }
  # Expanded now: the function's variables are gone when the shell exits.
  trap "${as_root[*]} rm -f $entry" EXIT
  "${as_root[@]}" apt-get update -q >/dev/null
  mkdir -p "$dir"
  (cd "$dir" && apt-get source -q --download-only "$@")
  "${as_root[@]}" rm -f "$entry"
  "${as_root[@]}" apt-get update -q >/dev/null
  trap - EXIT
}
