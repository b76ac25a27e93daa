#!/usr/bin/env bash
# Renders the program's icon, app/icons/pdf-merger.svg, into the PNG sizes the
# desktops use and the Windows .ico. The results are kept in the repository;
# run this after changing the SVG.
set -euo pipefail
cd "$(dirname "$0")/../app/icons"
../../tools/install_missing.sh librsvg2-bin icoutils
for size in 16 24 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" pdf-merger.svg -o "pdf-merger-$size.png"
done
# The largest size stored as PNG, as Windows reads it, keeps the .ico small.
icotool -c -o pdf-merger.ico pdf-merger-{16,24,32,48}.png -r pdf-merger-256.png
rm pdf-merger-24.png
