# 64-bit Windows with Debian's mingw-w64 cross compiler, posix thread model
# (g++-mingw-w64-x86-64-posix); see mingw-w64.cmake.
set(ZENDREL_MINGW_THREADS posix)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
