# Cross-building for 64-bit Windows with Debian's MinGW-w64 (posix threads).
# WINDOWS_PREFIX names the folder with the Windows builds of the libraries;
# the test programs run under wine64 when WINE is set.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One self-contained .exe each: no MinGW runtime DLLs to carry around.
# qpdf's exported target names zlib and libjpeg without a folder.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -L${WINDOWS_PREFIX}/lib")

if(DEFINED WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${WINE})
endif()
