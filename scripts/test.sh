#!/usr/bin/env bash
# Builds zendrel with its tests and runs every test: unit, end-to-end, and the install check
# (which renders the manual page with groff). With ZENDREL_WERROR=ON in the environment every
# compiler warning in the project's own code is an error (CI sets it; so do the other scripts).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
"$root/scripts/ensure-packages.sh" cmake g++ make libgtest-dev groff-base
cmake -S "$root" -B "$build" -DZENDREL_BUILD_TESTS=ON -DZENDREL_WERROR="${ZENDREL_WERROR:-OFF}" >/dev/null
cmake --build "$build" -j"$(nproc)"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
