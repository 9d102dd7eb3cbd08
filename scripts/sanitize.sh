#!/usr/bin/env bash
# Builds zendrel and its tests with AddressSanitizer (LeakSanitizer included) and
# UndefinedBehaviorSanitizer, recovery off, and runs every unit and end-to-end test. Any finding
# aborts the process that made it, so the test that ran it fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-asan}
"$root/scripts/ensure-packages.sh" cmake make clang libclang-rt-14-dev libgtest-dev
cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DZENDREL_SANITIZE=ON -DZENDREL_BUILD_TESTS=ON -DZENDREL_WERROR="${ZENDREL_WERROR:-OFF}" >/dev/null
cmake --build "$build" -j"$(nproc)"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
