# 64-bit Windows with Debian's mingw-w64 cross compiler, win32 thread model
# (g++-mingw-w64-x86-64-win32); see mingw-w64.cmake.
set(ZENDREL_MINGW_THREADS win32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
