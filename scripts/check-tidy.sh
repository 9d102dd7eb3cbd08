#!/usr/bin/env bash
# Runs clang-tidy (the checks in .clang-tidy) over every source file of src/, tests included,
# against the compile commands of a build folder; any finding fails.
#
#   scripts/check-tidy.sh [BUILD_DIR]    (default: build, configured here when it is missing)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-${BUILD_DIR:-$root/build}}
# shellcheck source=build-common.sh
source "$root/scripts/build-common.sh"
"$root/scripts/ensure-packages.sh" cmake g++ make clang-tidy libgtest-dev
if [[ ! -f $build/compile_commands.json ]]; then
    zendrel_configure "$build" -DZENDREL_BUILD_TESTS=ON
fi
# The generated version header must exist for the files that include it.
zendrel_build "$build" zendrel >/dev/null
cd "$root"
findings=$(git ls-files 'src/*.cpp' |
    xargs -P "$(nproc)" -n 4 clang-tidy -p "$build" --quiet 2>/dev/null |
    grep -E '^[^ ].*(warning|error):' || true)
if [[ -n $findings ]]; then
    echo "clang-tidy findings:"
    echo "$findings"
    exit 1
fi
echo "clang-tidy: no findings in $(git ls-files 'src/*.cpp' | wc -l) files."
