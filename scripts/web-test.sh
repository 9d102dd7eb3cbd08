#!/usr/bin/env bash
# Tests the browser page: first the WebAssembly core on every end-to-end case, run under node by
# tests/web/wasm_cli.cjs and compared byte for byte with the console output, diagnostics, exit
# status and report the native zendrel must give (the cases' expected files); then the page
# itself in headless Chromium (tests/web/browser_test.mjs): loaded from disk and over http,
# linking the bundled examples, failing programs and the benchmark's 1x program, and the 16x one
# with --relocations (no main-thread task over 200 ms); and in Firefox ESR.
#
# Usage: scripts/web-test.sh        (build folders: BUILD_DIR, default build, for the native
#                                    zendrel; WEB_BUILD_DIR, default build-web, for the page)
# As root on Debian it installs what it needs (emscripten, chromium, firefox-esr, the test's npm
# packages).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
native_build=${BUILD_DIR:-$root/build}
web_build=${WEB_BUILD_DIR:-$root/build-web}
# shellcheck source=build-common.sh
source "$root/scripts/build-common.sh"
jobs=$(nproc 2>/dev/null || echo 2)

echo "-- building the page ($web_build/web) and the native zendrel ($native_build)"
scripts/web.sh "$web_build" >/dev/null
scripts/ensure-packages.sh cmake g++ make
configure_and_build "$native_build" -DZENDREL_BUILD_BENCH=ON --target zendrel zendrel_generate \
    >/dev/null
core=$web_build/web/zendrel-core.js

echo "-- the WebAssembly core on every end-to-end case"
results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT
export ZENDREL_RUN_WRAPPER="node $root/tests/web/wasm_cli.cjs"
run_one() {
    local name status=0
    name=$(basename "$2")
    bash "$1/tests/e2e/run_case.sh" "$3" "$2" >"$4/$name.log" 2>&1 || status=$?
    echo "$status" >"$4/$name.status"
}
export -f run_one
printf '%s\n' tests/e2e/cases/* |
    xargs -P "$jobs" -I{} bash -c 'run_one "$0" "$1" "$2" "$3"' "$root" {} "$core" "$results"
passed=0 skipped=0 failed=()
for status_file in "$results"/*.status; do
    name=$(basename "$status_file" .status)
    case $(cat "$status_file") in
    0) passed=$((passed + 1)) ;;
    77)
        skipped=$((skipped + 1))
        echo "   skipped $name: $(sed 's/^skipped for the WebAssembly core: //' "$results/$name.log")"
        ;;
    *)
        failed+=("$name")
        echo "   FAILED $name:"
        sed 's/^/      /' "$results/$name.log"
        ;;
    esac
done
echo "   $passed cases passed, ${#failed[@]} failed, $skipped skipped"
[[ ${#failed[@]} -eq 0 ]] || exit 1

echo "-- the page in headless Chromium, then Firefox ESR"
scripts/ensure-packages.sh chromium firefox-esr
# npm keeps its cache, and Chromium its settings, in the home folder: without one that can be
# written (HOME unset, /nonexistent, or another user's), say so and use a temporary one.
if [[ -z ${HOME:-} || ! -d $HOME || ! -w $HOME ]]; then
    echo "   HOME (${HOME:-not set}) is no folder this user can write; npm and Chromium use a" \
        "temporary one for this run instead."
    HOME=$results/home
    mkdir -p "$HOME"
    export HOME
fi
if [[ ! -d tests/web/node_modules/playwright-core || ! -d tests/web/node_modules/axe-core ]]; then
    npm ci --prefix tests/web --no-audit --no-fund >/dev/null
fi
bench_dir=$results/bench-1x
mkdir -p "$bench_dir"
"$native_build/bench/zendrel_generate" 1 "$bench_dir" >/dev/null
big_dir=$results/bench-16x
mkdir -p "$big_dir"
"$native_build/bench/zendrel_generate" 16 "$big_dir" >/dev/null
# The Firefox checks speak WebDriver BiDi over a WebSocket, which node 20 has behind a flag.
node_flags=()
node -e 'process.exit(typeof WebSocket === "function" ? 0 : 1)' || node_flags=(--experimental-websocket)
node "${node_flags[@]}" tests/web/browser_test.mjs --page "$web_build/web/index.html" \
    --native "$native_build/zendrel" --bench-dir "$bench_dir" --big-dir "$big_dir"
