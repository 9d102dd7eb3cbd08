#!/usr/bin/env bash
# Builds and runs the microbenchmarks of the hot paths (Google Benchmark). Options go to the
# benchmark binary, e.g. bench/micro.sh --benchmark_filter=LoadMap
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-bench}
# shellcheck source=../scripts/build-common.sh
source "$root/scripts/build-common.sh"
"$root/scripts/ensure-packages.sh" cmake g++ make libbenchmark-dev
configure_and_build "$build" -DCMAKE_BUILD_TYPE=Release -DZENDREL_BUILD_TESTS=OFF \
    -DZENDREL_BUILD_BENCH=ON --target zendrel_micro >/dev/null
"$build/bench/zendrel_micro" "$@"
