# Cross-building for 64-bit Windows with Debian's mingw-w64 (posix threads); the programs run under wine64.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Boost's and GoogleTest's Windows builds live outside the mingw root and are named by their
# _DIR variables; BOTH lets Boost's own configuration find its component files beside it.
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
# Debian installs wine64 outside PATH.
find_program(PONDERLINK_WINE64 wine64 PATHS /usr/lib/wine REQUIRED)
# Wine maps its shared data at fixed addresses. Now and then a mapping the system placed at random
# already holds one, and the program dies before its main (here, one start in about 20,000; a test
# suite starts a few thousand). Without address randomization it found them free in 20,000 starts.
find_program(PONDERLINK_SETARCH setarch REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${PONDERLINK_SETARCH} x86_64 -R ${PONDERLINK_WINE64})
