#!/usr/bin/env bash
# Builds zendrel and loads the bundled example programs from address 1000, then shows the report.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
"$root/scripts/ensure-packages.sh" cmake g++ make
cmake -S "$root" -B "$build" -DZENDREL_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target zendrel >/dev/null
run_dir=$build/examples-run
mkdir -p "$run_dir"
cd "$run_dir"
"$build/zendrel" "$root/examples/main.obj" "$root/examples/lib.obj" -a 1000
echo
echo "--- $run_dir/outfile ---"
cat outfile
