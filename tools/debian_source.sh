# Debian's archives as this machine's apt sources name them. Sourced by the
# Windows scripts and the fresh-root check.

# archive_suites RELEASE: "URI SUITE" for each archive and suite of this
# machine's apt sources, its own release's name (bookworm, bookworm-updates,
# bookworm-security...) read as RELEASE's.
archive_suites() {
  local host_release
  host_release=$(. /etc/os-release && echo "$VERSION_CODENAME")
  apt-get indextargets --format '$(REPO_URI) $(RELEASE)' 'Created-By: Packages' | sort -u |
    awk -v from="$host_release" -v to="$1" 'index($2, from) == 1 { print $1, to substr($2, length(from) + 1) }'
}

# pinned_source DIR PACKAGE: the .dsc of the version of PACKAGE that
# tools/windows/sources names, downloaded into DIR unless it is there, through
# a deb-src entry kept for this step only.
pinned_source() {
  local dir=$1 package=$2 version release
  read -r version release < <(awk -v package="$package" '$1 == package { print $2, $3 }' tools/windows/sources)
  [ -n "$release" ] || { echo "tools/windows/sources names no $package" >&2; return 1; }
  local dsc=$dir/${package}_${version#*:}.dsc
  if [ ! -f "$dsc" ]; then
    local entry=/etc/apt/sources.list.d/pdf-merger-windows-src.sources
    local as_root=()
    [ "$(id -u)" -eq 0 ] || as_root=(sudo)
    archive_suites "$release" | awk -v release="$release" '$2 == release {
        printf "Types: deb-src\nURIs: %s\nSuites: %s\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n\n", $1, $2 }' |
      "${as_root[@]}" tee "$entry" >/dev/null
    [ -s "$entry" ] || { echo "no Debian archive in this machine's apt sources" >&2; return 1; }
    # Expanded now: the function's variables are gone when the shell exits.
    trap "${as_root[*]} rm -f $entry" EXIT
    "${as_root[@]}" apt-get update -q >/dev/null
    mkdir -p "$dir"
    (cd "$dir" && apt-get source -q --download-only "$package=$version") >&2 ||
      echo "$package $version ($release) is not in this machine's Debian archive: tools/windows/sources pins it" >&2
    "${as_root[@]}" rm -f "$entry"
    "${as_root[@]}" apt-get update -q >/dev/null
    trap - EXIT
  fi
  [ -f "$dsc" ] && echo "$dsc"
}
