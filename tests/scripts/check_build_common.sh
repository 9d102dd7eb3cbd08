#!/usr/bin/env bash
# Checks scripts/build-common.sh, the configure and build steps every build script shares, against
# a stand-in cmake that writes down what it was asked: the project's sources, ZENDREL_WERROR (OFF
# by default, as the environment sets it otherwise), the script's CMake arguments as given, the
# targets, the jobs (CMAKE_BUILD_PARALLEL_LEVEL), a launcher, which output is shown, and a failing
# step's status. Then that no script under scripts/ or bench/ configures or builds on its own.
#
#   tests/scripts/check_build_common.sh SOURCE_DIR
# Written for bash 3.2 as well.
set -euo pipefail
root=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
# The stand-in: each call one line, its arguments between brackets; "configured" or "built" on
# standard output; the status FAIL_CONFIGURE or FAIL_BUILD for that step.
cat >"$work/bin/cmake" <<'STANDIN'
#!/usr/bin/env bash
line=cmake
for argument in "$@"; do line="$line [$argument]"; done
echo "$line" >>"$CALLS"
if [[ $1 == --build ]]; then
    echo built
    exit "${FAIL_BUILD:-0}"
fi
echo configured
exit "${FAIL_CONFIGURE:-0}"
STANDIN
cat >"$work/bin/launch" <<'STANDIN'
#!/usr/bin/env bash
echo "launch" >>"$CALLS"
exec "$@"
STANDIN
chmod +x "$work/bin/cmake" "$work/bin/launch"
export PATH="$work/bin:$PATH" CALLS="$work/calls"

failed=0
# check NAME EXPECTED_STATUS EXPECTED_OUTPUT EXPECTED_CALLS SCRIPT [VARIABLE=VALUE...]: runs SCRIPT
# (calls of the sourced functions) in a fresh shell under set -e, as the scripts run them, with
# only the VARIABLEs given of those the steps read.
check() {
    local name=$1 expected_status=$2 expected_output=$3 expected_calls=$4 script=$5 status=0
    local output
    shift 5
    : >"$CALLS"
    output=$(env -u ZENDREL_WERROR -u CMAKE_BUILD_PARALLEL_LEVEL -u FAIL_CONFIGURE -u FAIL_BUILD \
        "$@" bash -c "set -euo pipefail; source \"\$0/scripts/build-common.sh\"; $script" \
        "$root" 2>&1) || status=$?
    if [[ $status != "$expected_status" || $output != "$expected_output" ||
        $(cat "$CALLS") != "$expected_calls" ]]; then
        echo "FAILED $name: status $status (expected $expected_status)"
        echo "  output:   $output"
        echo "  expected: $expected_output"
        echo "  calls:"
        sed 's/^/    /' "$CALLS"
        echo "  expected:"
        echo "$expected_calls" | sed 's/^/    /'
        failed=1
    fi
}

configure="cmake [-S] [$root] [-B] [out dir]"
check "the arguments as given, then the targets; ZENDREL_WERROR off by default" 0 built \
    "$configure [-DZENDREL_WERROR=OFF] [-DA=1] [-DB=two words]
cmake [--build] [out dir] [-j] [3] [--target] [t1] [t2]" \
    'configure_and_build "out dir" -DA=1 "-DB=two words" --target t1 t2' \
    CMAKE_BUILD_PARALLEL_LEVEL=3
check "ZENDREL_WERROR passed on; no target builds all" 0 built \
    "$configure [-DZENDREL_WERROR=ON]
cmake [--build] [out dir] [-j] [2]" \
    'configure_and_build "out dir"' ZENDREL_WERROR=ON CMAKE_BUILD_PARALLEL_LEVEL=2
check "one job a processor without CMAKE_BUILD_PARALLEL_LEVEL" 0 built \
    "$configure [-DZENDREL_WERROR=OFF]
cmake [--build] [out dir] [-j] [$(nproc 2>/dev/null || getconf _NPROCESSORS_ONLN)] [--target] [t]" \
    'configure_and_build "out dir" --target t'
check "a launcher before cmake, and the configure shown" 0 "configured
built" \
    "launch
$configure [-DZENDREL_WERROR=OFF] [-DX=1]
cmake [--build] [out dir] [-j] [1] [--target] [t]" \
    'configure_and_build --launcher launch --show "out dir" -DX=1 --target t' \
    CMAKE_BUILD_PARALLEL_LEVEL=1
check "a failed configure: its status, and no build" 3 "" \
    "$configure [-DZENDREL_WERROR=OFF]" \
    'configure_and_build "out dir" --target t; echo "went on"' FAIL_CONFIGURE=3
check "a failed build: its status" 4 built \
    "$configure [-DZENDREL_WERROR=OFF]
cmake [--build] [out dir] [-j] [1] [--target] [t]" \
    'configure_and_build "out dir" --target t; echo "went on"' \
    CMAKE_BUILD_PARALLEL_LEVEL=1 FAIL_BUILD=4
check "a failed configure seen by the caller's ||, its output hidden" 0 "not configured 1" \
    "$configure [-DZENDREL_WERROR=OFF]" \
    'zendrel_configure "out dir" || echo "not configured $?"' FAIL_CONFIGURE=1
# Where set -e is off (after ||), a failed configure still stops the steps.
check "a failed configure and no build, under the caller's ||" 0 "failed 3" \
    "$configure [-DZENDREL_WERROR=OFF]" \
    'configure_and_build "out dir" --target t || echo "failed $?"' FAIL_CONFIGURE=3

# Every configure and build of the scripts goes through the shared steps.
own=$(cd "$root" && grep -n -E 'cmake +(-S|--build)' scripts/*.sh bench/*.sh |
    grep -v '^scripts/build-common.sh:' || true)
if [[ -n $own ]]; then
    echo "FAILED: scripts that configure or build on their own (use scripts/build-common.sh):"
    echo "$own"
    failed=1
fi
[[ $failed -eq 0 ]] && echo "build-common.sh: every check passed"
exit "$failed"
