#!/usr/bin/env bash
# Builds the browser page: the loader's core compiled to WebAssembly with emscripten, and the
# page's files beside it, in BUILD_DIR/web (default build-web/web). Open BUILD_DIR/web/index.html
# in a browser, from disk or from any static host.
#
# Usage: scripts/web.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=build-common.sh
source scripts/build-common.sh
build_dir=${1:-${BUILD_DIR:-build-web}}
scripts/ensure-packages.sh emscripten nodejs cmake make
# Debian's emscripten runs its JavaScript tools with the installed node, which finds Debian's
# node modules (acorn among them) only there.
export NODE_PATH=${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs
zendrel_configure --launcher emcmake "$build_dir" -DCMAKE_BUILD_TYPE=Release \
    -DZENDREL_BUILD_TESTS=OFF 2>/dev/null ||
    { echo "web.sh: could not configure the build in $build_dir" >&2; exit 1; }
zendrel_build "$build_dir" zendrel_web
echo "The page: $build_dir/web/index.html"
