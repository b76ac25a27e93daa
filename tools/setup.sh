#!/usr/bin/env bash
# Installs from Debian whatever the build and the tests need and is missing,
# then configures and builds the release preset into build/release.
# Safe to run again: it installs nothing that is there and rebuilds only what changed.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  cmake ninja-build g++ pkg-config        # the build
  libqpdf-dev qpdf                        # PDF reading and writing (library; command line for the benchmark)
  zlib1g-dev                              # the reader's Flate decoding
  nettle-dev                              # the primitives of the reader's decryption
  libdeflate-dev                          # the writer's deflating of streams stored without a filter
  libmimalloc-dev                         # the programs' allocator
  qt6-base-dev                            # the window
  qt6-gtk-platformtheme                   # a real light or dark desktop palette under X
  fonts-liberation fonts-wqy-microhei     # Arial's metrics, the Chinese characters the window shows; fonts the reportlab documents of the checks embed
  libgtest-dev                            # core tests
  xvfb xauth xdotool                      # the end-to-end test in a real X window
  poppler-utils                           # reading merged files back as a person's viewer would
  mupdf-tools                             # a second viewer, for the layers check
  python3-reportlab python3-pil           # forms as another producer makes them, for the render check
  python3-pypdf                           # forms filled in as filling tools do, for the render check
  libreoffice-writer-nogui                # tagged documents as an office suite exports them
  ghostscript img2pdf                     # documents as a PostScript distiller and a scan converter write them
  at-spi2-core python3-pyatspi dbus       # the window as screen readers see it (AT-SPI)
  desktop-file-utils appstream            # checking the desktop entry and AppStream data
  dpkg-dev file                           # the Debian package (cpack, dpkg-shlibdeps)
)

tools/install_missing.sh "${packages[@]}"

cmake --preset release >/dev/null
cmake --build --preset release
