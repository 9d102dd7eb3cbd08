# 64-bit ARM Linux with Debian's cross compiler (g++-aarch64-linux-gnu), under qemu-aarch64; see
# linux-cross.cmake.
set(ZENDREL_CROSS_PROCESSOR aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
