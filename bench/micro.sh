#!/usr/bin/env bash
# Builds and runs the microbenchmarks of the hot paths (Google Benchmark). Options go to the
# benchmark binary, e.g. bench/micro.sh --benchmark_filter=LoadMap
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-bench}
"$root/scripts/ensure-packages.sh" cmake g++ make libbenchmark-dev
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DZENDREL_BUILD_TESTS=OFF \
    -DZENDREL_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target zendrel_micro >/dev/null
"$build/bench/zendrel_micro" "$@"
