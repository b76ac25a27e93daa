#!/usr/bin/env bash
# install_check.sh BUILD: installs the program from BUILD into a scratch
# root as `cmake --install` does, checks what lands where and that the menu
# entry and AppStream data are valid, then builds the .deb with cpack and
# checks its contents and that apt can install it here with its dependencies.
set -euo pipefail
build=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
DESTDIR=$root cmake --install "$build" --prefix /usr >/dev/null
id=org.pdfmerger.PdfMerger
expected=(
  usr/bin/pdf-merger
  usr/share/applications/$id.desktop
  usr/share/icons/hicolor/128x128/apps/$id.png
  usr/share/icons/hicolor/16x16/apps/$id.png
  usr/share/icons/hicolor/256x256/apps/$id.png
  usr/share/icons/hicolor/32x32/apps/$id.png
  usr/share/icons/hicolor/48x48/apps/$id.png
  usr/share/icons/hicolor/64x64/apps/$id.png
  usr/share/icons/hicolor/scalable/apps/$id.svg
  usr/share/metainfo/$id.metainfo.xml
)
installed=$(cd "$root" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
[ "$installed" = "$(printf '%s\n' "${expected[@]}" | LC_ALL=C sort)" ] ||
  { echo "installed:"; echo "$installed"; exit 1; }
desktop-file-validate "$root/usr/share/applications/$id.desktop"
grep -qx 'Categories=Office;Utility;' "$root/usr/share/applications/$id.desktop"
grep -qx "Icon=$id" "$root/usr/share/applications/$id.desktop"
# AppStream 1.0 (Debian 13) fails a component that names no homepage, which
# this program has not; 0.16 (Debian 12) knows no such check.
overrides=()
[[ $(appstreamcli --version) == *"version: 0."* ]] || overrides=(--override url-homepage-missing=info)
appstreamcli validate --no-net "${overrides[@]}" "$root/usr/share/metainfo/$id.metainfo.xml"
echo "installed: ${#expected[@]} files; desktop entry and AppStream data valid"

(cd "$build" && cpack >/dev/null)
deb=$(ls "$build"/pdf-merger_*_amd64.deb)
depends=$(dpkg-deb -f "$deb" Depends)
for needed in libqt6widgets6 libnettle qt6-qpa-plugins fonts-wqy-microhei; do
  [[ "$depends" == *"$needed"* ]] || { echo "$deb does not depend on $needed: $depends"; exit 1; }
done
# qpdf is the tests' alone: the program reads PDF by itself.
[[ "$depends" != *libqpdf* ]] || { echo "$deb depends on qpdf: $depends"; exit 1; }
contents=$(dpkg-deb -c "$deb" | awk '{ print $6 }' | grep -v '/$' | sed 's|^\./||' | LC_ALL=C sort)
[ "$contents" = "$(printf '%s\n' "${expected[@]}" | LC_ALL=C sort)" ] || { echo "in $deb:"; echo "$contents"; exit 1; }
apt-get install --simulate -q "$deb" >/dev/null
echo "$(basename "$deb"): $(du -k "$deb" | cut -f1) KiB; Depends: $depends"
