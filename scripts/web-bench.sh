#!/usr/bin/env bash
# Measures the browser page on the benchmark's 1x and 16x programs beside the native zendrel:
# the native command, the WebAssembly core under node, and the page in headless Chromium (click
# to results shown; the tab's memory after each of ten links). Prints figures, checks nothing.
#
# Usage: scripts/web-bench.sh       (build folders as for scripts/web-test.sh: BUILD_DIR, default
#                                    build; WEB_BUILD_DIR, default build-web)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
native_build=${BUILD_DIR:-$root/build}
web_build=${WEB_BUILD_DIR:-$root/build-web}
# shellcheck source=build-common.sh
source "$root/scripts/build-common.sh"
scripts/web.sh "$web_build" >/dev/null
scripts/ensure-packages.sh cmake g++ make
configure_and_build "$native_build" -DZENDREL_BUILD_BENCH=ON --target zendrel zendrel_generate \
    >/dev/null
[[ -d tests/web/node_modules ]] || npm ci --prefix tests/web --no-audit --no-fund >/dev/null
programs=$(mktemp -d)
trap 'rm -rf "$programs"' EXIT
args=()
for scale in 1 16; do
    mkdir -p "$programs/${scale}x"
    "$native_build/bench/zendrel_generate" "$scale" "$programs/${scale}x" >/dev/null
    args+=(--program "${scale}x=$programs/${scale}x")
done
node tests/web/benchmark.mjs --page "$web_build/web/index.html" --native "$native_build/zendrel" \
    "${args[@]}" "$@"
