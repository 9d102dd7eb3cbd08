#!/usr/bin/env bash
# Builds zendrel and its tests with AddressSanitizer (LeakSanitizer included) and
# UndefinedBehaviorSanitizer, recovery off, and runs every unit and end-to-end test. Any finding
# aborts the process that made it, so the test that ran it fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-asan}
# shellcheck source=build-common.sh
source "$root/scripts/build-common.sh"
"$root/scripts/ensure-packages.sh" cmake make clang libclang-rt-14-dev libgtest-dev
configure_and_build "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DZENDREL_SANITIZE=ON -DZENDREL_BUILD_TESTS=ON
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
