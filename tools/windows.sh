#!/usr/bin/env bash
# The Windows stage: cross-builds the program, merge_bench.exe and all tests
# for 64-bit Windows with MinGW-w64, against zlib, libjpeg-turbo, qpdf,
# nettle, libdeflate, googletest and Qt built from the Debian source packages
# that tools/windows/sources pins; runs the tests under wine64 on a private X
# server; makes the portable zip and the installer
# (build/pdf-merger-*-windows-x64-{portable.zip,setup.exe}); and installs,
# uses and uninstalls the program under wine as a Windows user would.
#
# The libraries are built once into a cache (WINDOWS_CACHE, default
# ~/.cache/pdf-merger/windows), in a folder named after their sources and
# MinGW's version, and reused. Exits non-zero when a test fails.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
cache=${WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/pdf-merger/windows}
toolchain=$root/cmake/mingw-w64-x86_64.cmake
jobs=$(nproc)
. tools/debian_source.sh

tools/install_missing.sh g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix wine64 dpkg-dev cmake ninja-build make \
  xvfb xauth xdotool imagemagick
wine=$(dpkg -L wine64 | grep -m1 '/wine64$')

libraries=(zlib libjpeg-turbo qpdf nettle libdeflate googletest)
mingw_version=$(dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix)
# Raise when build_libraries changes what gets built.
recipe=3
key=$(printf '%s\n' "$(grep -E "^($(IFS='|'; echo "${libraries[*]}")) " tools/windows/sources)" "$mingw_version" \
  "$recipe" | sha256sum | cut -c1-12)
prefix=$cache/libraries-$key

cross() {  # cross SOURCE BUILD [CMAKE ARGS...]: configures and builds one library
  local source=$1 build=$2
  shift 2
  cmake -S "$source" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DWINDOWS_PREFIX="$prefix" -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" "$@" >/dev/null
}

build_libraries() {
  local sources=$cache/src work=$cache/work-$key
  rm -rf "$work" "$prefix"
  mkdir -p "$sources" "$work" "$prefix/include" "$prefix/lib"
  local package
  for package in "${libraries[@]}"; do
    dpkg-source --no-check -x "$(pinned_source "$sources" "$package")" "$work/$package" >/dev/null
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

  # nettle: the static library of its symmetric primitives (no public-key
  # part, no assembly), its headers and its pkg-config file. Debian's
  # patches leave config.h.in older than aclocal.m4: touched, so that make
  # does not ask for autoheader.
  touch "$work/nettle/stamp-h.in" "$work/nettle/config.h.in"
  (cd "$work/nettle" &&
    ./configure --host=x86_64-w64-mingw32 CC=x86_64-w64-mingw32-gcc-posix --disable-shared --enable-static \
      --disable-public-key --disable-documentation --disable-assembler --disable-openssl --prefix="$prefix" >/dev/null &&
    make -j "$jobs" libnettle.a >/dev/null &&
    make install-headers install-static install-pkgconfig >/dev/null)

  # libdeflate: its Makefile's static library (named for MSVC on Windows) and
  # its header.
  make -C "$work/libdeflate" CC="x86_64-w64-mingw32-gcc-posix" AR=x86_64-w64-mingw32-ar -j "$jobs" \
    libdeflatestatic.lib >/dev/null
  cp "$work/libdeflate/libdeflate.h" "$prefix/include/"
  cp "$work/libdeflate/libdeflatestatic.lib" "$prefix/lib/libdeflate.a"

  cross "$work/googletest" "$work/gtest-build" -DBUILD_GMOCK=OFF -Dgtest_disable_pthreads=OFF
  cmake --build "$work/gtest-build" -j "$jobs" >/dev/null
  cmake --install "$work/gtest-build" >/dev/null

  rm -rf "$work"
  touch "$prefix/.complete"
}

started=$(date +%s)
[ -f "$prefix/.complete" ] || build_libraries
libraries_done=$(date +%s)
qt=$(tools/windows-qt.sh)
qt_done=$(date +%s)

build=$root/build/windows
# A build made with another Qt (or none) starts afresh: CMake keeps the
# toolchain of its first configuration.
if [ -d "$build/CMakeFiles" ] && ! grep -qs "$qt/lib/cmake/Qt6/qt.toolchain.cmake" "$build"/CMakeFiles/*/CMakeSystem.cmake; then
  rm -rf "$build"
fi
# The libraries that CMake finds through pkg-config (nettle) are the Windows builds.
PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$qt/lib/cmake/Qt6/qt.toolchain.cmake" -DQT_CHAINLOAD_TOOLCHAIN_FILE="$toolchain" \
  -DWINDOWS_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" -DWINE="$wine" -DPDF_MERGER_BUILD_APP=ON >/dev/null
cmake --build "$build" -j "$jobs"
tools/windows-deploy.sh "$build/tests" "$qt"
built=$(date +%s)

fixture_tool=$root/build/release/tests/pdf_fixture_tool
tests/with_x_server.sh tests/windows_tests.sh "$build" "$fixture_tool"
tested=$(date +%s)
tools/windows-package.sh "$build" "$qt"
tests/with_x_server.sh tests/windows_end_to_end.sh "$(ls "$root"/build/pdf-merger-*-windows-x64-setup.exe)" \
  "$fixture_tool" "$build/screenshots"
echo "Windows stage: libraries $((libraries_done - started)) s, Qt $((qt_done - libraries_done)) s," \
  "program and tests built $((built - qt_done)) s, tested $((tested - built)) s," \
  "packaged and used as installed $(($(date +%s) - tested)) s"
