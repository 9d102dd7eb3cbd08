#!/usr/bin/env bash
# Runs every end-to-end case with the plainly built loader under valgrind's memcheck: any invalid
# read or write, use of an uninitialised value or leak fails the case (leaks of every kind count,
# on the success path and on every failure path alike).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
# shellcheck source=build-common.sh
source "$root/scripts/build-common.sh"
"$root/scripts/ensure-packages.sh" cmake g++ make valgrind
configure_and_build "$build" --target zendrel >/dev/null

# The harness runs the binary it is given; this one runs the loader under valgrind. A finding
# ends it with status 99, which no case expects.
wrapper=$build/zendrel-under-valgrind
cat >"$wrapper" <<WRAPPER
#!/bin/sh
exec valgrind --quiet --error-exitcode=99 --leak-check=full --show-leak-kinds=all \\
    --errors-for-leak-kinds=all --track-fds=no --suppressions="$root/scripts/valgrind.supp" \\
    "$build/zendrel" "\$@"
WRAPPER
chmod +x "$wrapper"

failed=()
for case_dir in "$root"/tests/e2e/cases/*/; do
    name=$(basename "$case_dir")
    status=0
    output=$(bash "$root/tests/e2e/run_case.sh" "$wrapper" "$case_dir" 2>&1) || status=$?
    if [[ $status -eq 77 ]]; then
        echo "Skipped under valgrind: $name ($output)"
    elif [[ $status -ne 0 ]]; then
        echo "FAILED under valgrind: $name"
        echo "$output"
        failed+=("$name")
    fi
done
total=$(find "$root"/tests/e2e/cases -mindepth 1 -maxdepth 1 -type d | wc -l)
if [[ ${#failed[@]} -gt 0 ]]; then
    echo "${#failed[@]} of $total end-to-end cases failed under valgrind: ${failed[*]}"
    exit 1
fi
echo "All $total end-to-end cases pass under valgrind."
