#!/usr/bin/env bash
# windows-package.sh BUILD QT: makes the Windows packages of the program
# built in BUILD: build/pdf-merger-<version>-windows-x64-portable.zip (the
# program's folder, stripped) and build/pdf-merger-<version>-windows-x64-setup.exe.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd) build=$(cd "$1" && pwd) qt=$2
tools/install_missing.sh nsis zip binutils-mingw-w64-x86-64
version=$(sed -n 's/^project(pdf_merger VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
name=pdf-merger-$version-windows-x64
stage=$build/package/$name
rm -rf "$build/package"
mkdir -p "$stage"
cp "$build/app/pdf-merger.exe" app/icons/pdf-merger.ico "$stage/"
tools/windows-deploy.sh "$stage" "$qt"
find "$stage" \( -name '*.exe' -o -name '*.dll' \) -exec x86_64-w64-mingw32-strip --strip-unneeded {} +

rm -f "build/$name-portable.zip" "build/$name-setup.exe"
(cd "$build/package" && zip -qr9 "$root/build/$name-portable.zip" "$name")
makensis -V2 -DFILES="$stage" -DVERSION="$version" -DOUTFILE="$root/build/$name-setup.exe" tools/windows/installer.nsi
for package in "build/$name-portable.zip" "build/$name-setup.exe"; do
  echo "$package: $(du -k "$package" | cut -f1) KiB"
done
