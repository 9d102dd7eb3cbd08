#!/usr/bin/env bash
# Builds zendrel with its tests and runs every test: unit, end-to-end, and the install check
# (which renders the manual page with groff); then the browser page's (scripts/web-test.sh), where
# emscripten and node are installed or can be. With ZENDREL_WERROR=ON in the environment every
# compiler warning in the project's own code is an error (CI sets it; so do the other scripts).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
# shellcheck source=build-common.sh
source "$root/scripts/build-common.sh"
"$root/scripts/ensure-packages.sh" cmake g++ make libgtest-dev groff-base python3-jsonschema
configure_and_build "$build" -DZENDREL_BUILD_TESTS=ON
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"

# The page's tests need emscripten, node and Chromium, which a Debian machine run as root installs.
if { command -v emcc && command -v node; } >/dev/null 2>&1 ||
    { [[ $(id -u) -eq 0 ]] && command -v apt-get >/dev/null 2>&1; }; then
    BUILD_DIR=$build "$root/scripts/web-test.sh"
else
    echo "The browser page's tests did not run: they need emscripten, node and chromium" \
        "(then run scripts/web-test.sh)."
fi
