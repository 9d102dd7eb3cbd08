# 64-bit Windows with Debian's mingw-w64 cross compiler, of the thread model that the toolchain
# file including this one names in ZENDREL_MINGW_THREADS (posix or win32); the tests run under
# wine. The runtime is linked statically (see CMakeLists.txt), so zendrel.exe needs no DLL beside
# it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-${ZENDREL_MINGW_THREADS})
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-${ZENDREL_MINGW_THREADS})
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# wine64 itself where the wine package keeps it (Debian): the wine script before it warns on every
# run when the 32-bit wine is missing.
find_program(ZENDREL_WINE NAMES wine64 wine PATHS /usr/lib/wine)
if(ZENDREL_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ZENDREL_WINE})
endif()
