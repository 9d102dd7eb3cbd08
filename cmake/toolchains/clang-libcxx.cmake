# clang++ with LLVM's C++ library, libc++, as on macOS (Debian: clang, libc++-dev, libc++abi-dev).
#   cmake -S . -B build-libcxx --toolchain cmake/toolchains/clang-libcxx.cmake \
#         -DZENDREL_GTEST_SOURCE=/usr/src/googletest
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_CXX_FLAGS_INIT "-stdlib=libc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-stdlib=libc++")
