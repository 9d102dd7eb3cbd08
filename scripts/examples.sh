#!/usr/bin/env bash
# Builds zendrel and loads the bundled example programs from address 1000, then shows the report.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
# shellcheck source=build-common.sh
source "$root/scripts/build-common.sh"
"$root/scripts/ensure-packages.sh" cmake g++ make
configure_and_build "$build" -DZENDREL_BUILD_TESTS=OFF --target zendrel >/dev/null
run_dir=$build/examples-run
mkdir -p "$run_dir"
cd "$run_dir"
"$build/zendrel" "$root/examples/main.obj" "$root/examples/lib.obj" -a 1000
echo
echo "--- $run_dir/outfile ---"
cat outfile
