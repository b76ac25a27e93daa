#!/usr/bin/env bash
# Cross-builds the merge core, merge_bench.exe and the core's tests for 64-bit
# Windows with MinGW-w64, against zlib, libjpeg-turbo, qpdf and googletest
# built from Debian's source packages, and runs the tests under wine64.
#
# The libraries are built once into a cache (WINDOWS_CACHE, default
# ~/.cache/pdf-merger/windows) and reused. Exits non-zero when a test fails.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
cache=${WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/pdf-merger/windows}
prefix=$cache/prefix
toolchain=$root/cmake/mingw-w64-x86_64.cmake
jobs=$(nproc)
. tools/debian_source.sh

tools/install_missing.sh g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix wine64 dpkg-dev cmake ninja-build
wine=$(dpkg -L wine64 | grep -m1 '/wine64$')
wineserver=$(dpkg -L wine64 | grep -m1 '/wineserver64$')

cross() {  # cross SOURCE BUILD [CMAKE ARGS...]: configures and builds one library
  local source=$1 build=$2
  shift 2
  cmake -S "$source" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DWINDOWS_PREFIX="$prefix" -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" "$@" >/dev/null
}

build_libraries() {
  local sources=$cache/src work=$cache/work
  rm -rf "$work" "$prefix"
  mkdir -p "$sources" "$work" "$prefix/include" "$prefix/lib"
  if ! ls "$sources"/qpdf_*.dsc >/dev/null 2>&1; then
    debian_source "$sources" zlib libjpeg-turbo qpdf googletest
  fi
  for package in zlib libjpeg-turbo qpdf googletest; do
    dpkg-source --no-check -x "$(ls "$sources/${package}"_*.dsc | head -n1)" "$work/$package" >/dev/null
  done

  # zlib: the static library and its two headers.
  cross "$work/zlib" "$work/zlib-build"
  cmake --build "$work/zlib-build" --target zlibstatic -j "$jobs" >/dev/null
  cp "$work/zlib/zlib.h" "$work/zlib-build/zconf.h" "$prefix/include/"
  cp "$work/zlib-build/libzlibstatic.a" "$prefix/lib/libz.a"

  cross "$work/libjpeg-turbo" "$work/jpeg-build" -DENABLE_SHARED=OFF -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF
  cmake --build "$work/jpeg-build" -j "$jobs" >/dev/null
  cmake --install "$work/jpeg-build" >/dev/null

  # qpdf asks for "Advapi32"; MinGW's import library is spelled in lower case.
  ln -sf /usr/x86_64-w64-mingw32/lib/libadvapi32.a "$prefix/lib/libAdvapi32.a"
  PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig cross "$work/qpdf" "$work/qpdf-build" \
    -DBUILD_SHARED_LIBS=OFF -DREQUIRE_CRYPTO_NATIVE=ON -DUSE_IMPLICIT_CRYPTO=OFF -DBUILD_DOC=OFF \
    -DCMAKE_EXE_LINKER_FLAGS="-L$prefix/lib" -DCMAKE_SHARED_LINKER_FLAGS="-L$prefix/lib" \
    -DZLIB_ROOT="$prefix" -DJPEG_ROOT="$prefix"
  cmake --build "$work/qpdf-build" --target libqpdf -j "$jobs" >/dev/null
  cmake --install "$work/qpdf-build" --component dev >/dev/null
  cmake --install "$work/qpdf-build" --component Unspecified >/dev/null

  cross "$work/googletest" "$work/gtest-build" -DBUILD_GMOCK=OFF -Dgtest_disable_pthreads=OFF
  cmake --build "$work/gtest-build" -j "$jobs" >/dev/null
  cmake --install "$work/gtest-build" >/dev/null

  rm -rf "$work"
  touch "$prefix/.complete"
}

started=$(date +%s)
[ -f "$prefix/.complete" ] || build_libraries
libraries_done=$(date +%s)

build=$root/build/windows
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DWINDOWS_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" -DWINE="$wine" -DPDF_MERGER_BUILD_APP=OFF >/dev/null
cmake --build "$build" -j "$jobs"

# A private wine prefix, its server started here and stopped by its pid:
# CTest would otherwise wait on wine's helper processes.
export WINEPREFIX=$build/wineprefix WINEDEBUG=-all
rm -rf "$WINEPREFIX"
"$wineserver" -p &
server=$!
trap 'kill "$server" 2>/dev/null || true; "$wineserver" -k 2>/dev/null || true' EXIT
"$wine" wineboot >/dev/null 2>&1 || true
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 300

# merge_bench.exe on a folder given as a Windows path, with a name outside
# any ANSI code page; the documents are written and read back by the Linux
# build's fixture tool.
fixture_tool=$root/build/release/tests/pdf_fixture_tool
if [ -x "$fixture_tool" ]; then
  work=$(mktemp -d)
  mkdir "$work/第1卷"
  "$fixture_tool" write "$work/第1卷/b.pdf" b1 b2
  "$fixture_tool" write "$work/第1卷/Ａ.pdf" fullwidth
  "$fixture_tool" write "$work/第1卷/a.pdf" a1
  windows_folder="Z:$(echo "$work" | tr / '\\')\\第1卷"
  "$wine" "$build/bench/merge_bench.exe" "$windows_folder" "Z:$(echo "$work" | tr / '\\')\\merged.pdf"
  pages=$("$fixture_tool" markers "$work/merged.pdf" | paste -sd' ')
  rm -rf "$work"
  [ "$pages" = "a1 b1 b2 fullwidth" ] || { echo "merge_bench.exe on $windows_folder gave pages: $pages"; exit 1; }
  echo "merge_bench.exe merged $windows_folder: $pages"
fi
echo "Windows stage: libraries $((libraries_done - started)) s, core and tests $(($(date +%s) - libraries_done)) s"
