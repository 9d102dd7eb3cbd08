#!/usr/bin/env bash
# Builds zendrel and the benchmark tools (Release) and runs the whole-process benchmark: object
# programs at 1x, 4x and 16x, each loaded several times by the real zendrel beside the floor
# program; prints the table and the three targets. Options go to the runner, e.g.
#   bench/run.sh --runs 15        more runs per size
#   bench/run.sh --smoke          the smallest size once: checks that it works, not its timing
# Exit status: 0 when every run succeeded and every target was met, 1 when a run failed, 2 when a
# target was missed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-bench}
# shellcheck source=../scripts/build-common.sh
source "$root/scripts/build-common.sh"
"$root/scripts/ensure-packages.sh" cmake g++ make
configure_and_build "$build" -DCMAKE_BUILD_TYPE=Release -DZENDREL_BUILD_TESTS=OFF \
    -DZENDREL_BUILD_BENCH=ON --target zendrel zendrel_bench zendrel_floor zendrel_empty \
    zendrel_commands_bench >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/zendrel_bench" --zendrel "$build/zendrel" --floor "$build/bench/zendrel_floor" \
    --empty "$build/bench/zendrel_empty" --examples "$root/examples" --work "$work" "$@"
# The commands files' reader alone (its rows: 100,000 and 400,000 of each command, and a commands
# file of the whole input limit), then whole runs of 100,000 of each command; --smoke runs small
# ones.
smoke=
for argument in "$@"; do
    if [[ $argument == --smoke ]]; then
        smoke=--smoke
    fi
done
echo
echo "commands files (the reader alone, each row a process of its own; then whole runs):"
echo
mkdir -p "$work/commands"
"$build/bench/zendrel_commands_bench" ${smoke:+"$smoke"} --zendrel "$build/zendrel" \
    --work "$work/commands"
