#!/usr/bin/env bash
# windows-qt.sh: builds Qt 6 (Core, Gui, Widgets, Test) for 64-bit Windows
# from the qt6-base source package that tools/windows/sources pins, with
# Debian's MinGW-w64, and prints its folder. Qt's tools that run during the
# build (moc, rcc, uic...) are built first, for this machine, from the same
# source: a cross build needs tools of exactly its version, and this
# machine's own Qt may be another.
#
# Both are cached under WINDOWS_CACHE (default ~/.cache/pdf-merger/windows),
# each in a folder named after what it is built from and with (the pinned
# source, the compiler's Debian version, the flags below), so each is built
# again only when one of those changes. The tools take about 12 minutes of
# CPU time, Qt for Windows about 45 (Qt 6.8.2, Debian 12).
set -euo pipefail
cd "$(dirname "$0")/.."
cache=${WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/pdf-merger/windows}
. tools/debian_source.sh

tools/install_missing.sh g++ g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix dpkg-dev cmake ninja-build >&2

common=(
  -G Ninja -DCMAKE_BUILD_TYPE=Release -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
  -DFEATURE_pkg_config=OFF -DFEATURE_network=OFF -DFEATURE_sql=OFF -DFEATURE_xml=OFF
  -DFEATURE_concurrent=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF
  -DFEATURE_androiddeployqt=OFF -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF
  -DFEATURE_system_doubleconversion=OFF -DFEATURE_zstd=OFF -DFEATURE_icu=OFF -DFEATURE_glib=OFF
)
# The tools only: no module of a window.
host_flags=(-DFEATURE_gui=OFF -DFEATURE_widgets=OFF -DFEATURE_testlib=OFF)
flags=(
  -DBUILD_SHARED_LIBS=ON -DINPUT_opengl=no -DFEATURE_vulkan=OFF -DFEATURE_direct2d=OFF -DFEATURE_freetype=OFF
  -DFEATURE_gif=OFF -DFEATURE_jpeg=OFF -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_png=OFF
  # Debian's source leaves out the tablet library the platform plugin would need.
  -DFEATURE_tabletevent=OFF
  # GCC 12's MinGW stops with an internal compiler error (in
  # i386_pe_seh_unwind_emit, on pcre2's larger functions) under
  # -fstack-clash-protection, which Qt 6.8 turns on where the compiler takes
  # it. Windows programs probe each page of a large stack frame anyway
  # (___chkstk_ms), the guard it would add.
  -DFEATURE_stack_clash_protection=OFF
)
pin=$(grep '^qt6-base ' tools/windows/sources)
host_compiler=$(dpkg-query -W -f='${Version}' g++)
mingw_version=$(dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix)
# Raise when the steps below change what gets built.
recipe=3
tools_key=$(printf '%s\n' "$pin" "$host_compiler" "${common[@]}" "${host_flags[@]}" "$recipe" | sha256sum | cut -c1-12)
tools=$cache/qt-tools-$tools_key
# The headers of a newer mingw-w64 that the Windows build may borrow (below).
headers_pin=$(grep '^mingw-w64 ' tools/windows/sources)
key=$(printf '%s\n' "$tools_key" "$mingw_version" "$headers_pin" "${flags[@]}" | sha256sum | cut -c1-12)
qt=$cache/qt-$key
if [ -f "$qt/.complete" ]; then
  echo "$qt"
  exit 0
fi

started=$(date +%s)
dsc=$(pinned_source "$cache/src" qt6-base)
# Named after the build, as two hosts may share the cache.
work=$cache/qt-work-$key
rm -rf "$work" "$qt"
mkdir -p "$work" "$qt"
dpkg-source --no-check -x "$dsc" "$work/qt6-base" >/dev/null

# With Direct2D off, the fonts are GDI's (as with Qt 6.4 here), and Qt
# builds no DirectWrite font database: the platform plugin must not ask for
# one, and QtGui keeps no loader of DirectWrite's for the code that Direct2D
# leaves out (Qt 6.8 declares the loader with DirectWrite alone).
sed -i 's/^#if QT_CONFIG(directwrite3)$/#if QT_CONFIG(directwrite3) \&\& QT_CONFIG(direct2d)/' \
  "$work/qt6-base/src/plugins/platforms/windows/qwindowsintegration.cpp"
perl -0pi -e 's/#if QT_CONFIG\(directwrite\)(\n\s*(?:class QCustomFontFileLoader;|mutable std::unique_ptr<QCustomFontFileLoader>|m_fontFileLoader\.reset))/#if QT_CONFIG(directwrite) && QT_CONFIG(direct2d)$1/g' \
  "$work"/qt6-base/src/gui/text/windows/qwindowsfontdatabasebase{_p.h,.cpp}

# Qt 6.8's UI Automation support (how screen readers see the window) takes
# the provider interfaces (IValueProvider, ITextProvider2...) from the
# system's <uiautomation.h>, which newer mingw-w64 releases declare (12 does);
# Qt 6.4 brought its own copy. Where this MinGW's headers lack them
# (Debian 12's mingw-w64 10), the UI Automation headers of the mingw-w64
# release tools/windows/sources pins go ahead of MinGW's own, for Qt's
# build only: accessibility stays on.
mingw_flags=()
if ! printf '#include <windows.h>\n#include <uiautomation.h>\nIValueProvider *provider;\n' |
  x86_64-w64-mingw32-g++-posix -x c++ -fsyntax-only - 2>/dev/null; then
  mingw_dsc=$(pinned_source "$cache/src" mingw-w64)
  mkdir -p "$work/uiautomation"
  orig=$(dirname "$mingw_dsc")/$(awk '$3 ~ /\.orig\.tar\.[a-z0-9]+$/ { print $3; exit }' "$mingw_dsc")
  tar -xaf "$orig" -C "$work/uiautomation" --strip-components=3 \
    --wildcards '*/mingw-w64-headers/include/uiautomation*.h'
  mingw_flags+=(-DCMAKE_CXX_FLAGS="-isystem $work/uiautomation")
fi

# Qt 6.8 compiles itself with -fstack-protector-strong where the compiler
# takes it. The checks call __stack_chk_fail, which the C runtime of newer
# mingw-w64 provides (12 does) and Debian 12's (10) leaves to GCC's libssp,
# which nothing links: not Qt's DLLs, nor a program linking Qt's static entry
# point library. Where the C runtime lacks it, the protector is off, as it
# was with Qt 6.4 here.
probe=$work/stack-protector-probe
printf 'void fill(char *s);\nint main() { char s[64]; fill(s); return s[0]; }\nvoid fill(char *s) { s[0] = 0; }\n' >"$probe.cpp"
x86_64-w64-mingw32-g++-posix -fstack-protector-strong -c "$probe.cpp" -o "$probe.o"
x86_64-w64-mingw32-g++-posix "$probe.o" -o "$probe.exe" 2>/dev/null || mingw_flags+=(-DFEATURE_stack_protector=OFF)

# Qt's own toolchain file remembers this one's path: it stays beside the build.
cat >"$qt/mingw-w64-x86_64.cmake" <<'TOOLCHAIN'
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
TOOLCHAIN

build() {  # build NAME CMAKE-ARGS...: configures, builds and installs one Qt into work/NAME-build
  local name=$1
  shift
  cmake -S "$work/qt6-base" -B "$work/$name-build" "$@" >"$work/$name-configure.log" 2>&1 ||
    { tail -40 "$work/$name-configure.log" >&2; exit 1; }
  cmake --build "$work/$name-build" -j "$(nproc)" >"$work/$name-build.log" 2>&1 ||
    { grep -B2 -A12 -m3 'FAILED\|error:' "$work/$name-build.log" >&2; exit 1; }
  cmake --install "$work/$name-build" >/dev/null
}
if [ ! -f "$tools/.complete" ]; then
  rm -rf "$tools"
  build tools "${common[@]}" "${host_flags[@]}" -DCMAKE_INSTALL_PREFIX="$tools"
  touch "$tools/.complete"
fi
build windows "${common[@]}" "${flags[@]}" "${mingw_flags[@]}" -DCMAKE_TOOLCHAIN_FILE="$qt/mingw-w64-x86_64.cmake" \
  -DQT_HOST_PATH="$tools" -DCMAKE_INSTALL_PREFIX="$qt"
rm -rf "$work"
touch "$qt/.complete"
echo "Qt for Windows built in $(($(date +%s) - started)) s" >&2
echo "$qt"
