# Linux on another processor with Debian's cross compiler for the target that the toolchain file
# including this one names in ZENDREL_CROSS_PROCESSOR (aarch64, s390x); the tests run under
# qemu-user, which finds the target's C and C++ runtime under the sysroot.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${ZENDREL_CROSS_PROCESSOR})
set(ZENDREL_CROSS_ROOT /usr/${ZENDREL_CROSS_PROCESSOR}-linux-gnu)
set(CMAKE_C_COMPILER ${ZENDREL_CROSS_PROCESSOR}-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER ${ZENDREL_CROSS_PROCESSOR}-linux-gnu-g++)
set(CMAKE_FIND_ROOT_PATH ${ZENDREL_CROSS_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${ZENDREL_CROSS_PROCESSOR} -L ${ZENDREL_CROSS_ROOT})
