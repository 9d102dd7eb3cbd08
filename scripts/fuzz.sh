#!/usr/bin/env bash
# Builds the fuzz target (clang++, libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer) and
# fuzzes the loader's two passes in memory.
#
#   scripts/fuzz.sh [SECONDS [WORKERS]]
#
# SECONDS (default 60) bounds the run; 0 fuzzes until interrupted. WORKERS (default 2) processes
# fuzz in parallel. The run starts from the seed corpus (the end-to-end cases, the examples and
# fuzz/corpus) plus whatever earlier runs left in the build folder's corpus, which it extends.
# Any finding (a sanitizer report, a broken invariant, a leak, a timeout or running out of memory)
# stops the run with a non-zero exit status and leaves the input that caused it in
# <build>/findings/; `<build>/zendrel_load_fuzzer <file>` replays it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-fuzz}
# shellcheck source=build-common.sh
source "$root/scripts/build-common.sh"
seconds=${1:-60}
workers=${2:-2}
"$root/scripts/ensure-packages.sh" cmake make clang libclang-rt-14-dev
configure_and_build "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DZENDREL_FUZZ=ON -DZENDREL_BUILD_TESTS=OFF --target zendrel_load_fuzzer

rm -rf "$build/seeds"
"$root/fuzz/make_seeds.sh" "$build/seeds"
cp "$root"/fuzz/corpus/* "$build/seeds/"
mkdir -p "$build/corpus" "$build/findings"
if compgen -G "$build/findings/*" >/dev/null; then
    echo "Earlier findings are still in $build/findings; remove them first." >&2
    exit 1
fi

status=0
"$build/zendrel_load_fuzzer" -fork="$workers" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -dict="$root/fuzz/load_fuzzer.dict" -artifact_prefix="$build/findings/" \
    -print_final_stats=1 "$build/corpus" "$build/seeds" || status=$?
if compgen -G "$build/findings/*" >/dev/null; then
    echo "The fuzzer found inputs that break the loader:" >&2
    ls -l "$build/findings" >&2
    exit 1
fi
if [[ $status -ne 0 ]]; then
    echo "The fuzzer ended with exit status $status." >&2
    exit "$status"
fi
echo "No finding in $seconds s; corpus: $(find "$build/corpus" -type f | wc -l) inputs."
