# IBM Z Linux, a big-endian target, with Debian's cross compiler (g++-s390x-linux-gnu), under
# qemu-s390x; see linux-cross.cmake.
set(ZENDREL_CROSS_PROCESSOR s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
