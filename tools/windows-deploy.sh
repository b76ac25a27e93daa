#!/usr/bin/env bash
# windows-deploy.sh FOLDER QT: puts beside the programs in FOLDER what they
# need to run on Windows: Qt's DLLs, its platform and style plugins (Qt looks
# for them beside the program) and the MinGW runtime that Qt's DLLs use.
set -euo pipefail
folder=$1 qt=$2
mkdir -p "$folder/platforms" "$folder/styles"
cp "$qt"/bin/Qt6{Core,Gui,Widgets}.dll "$folder/"
[ ! -e "$folder/window_tests.exe" ] || cp "$qt/bin/Qt6Test.dll" "$folder/"
cp "$qt/plugins/platforms/qwindows.dll" "$folder/platforms/"
cp "$qt/plugins/styles/qmodernwindowsstyle.dll" "$folder/styles/"
for dll in libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll; do
  cp "$(x86_64-w64-mingw32-g++-posix -print-file-name="$dll")" "$folder/"
done
