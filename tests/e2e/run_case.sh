#!/usr/bin/env bash
# Runs the loader binary for one end-to-end case and compares what it did, byte for byte.
#
# A case is a folder holding:
#   args             the command-line arguments, one per line (an empty line is an empty argument)
#   stdin            optional: what is typed at the console (otherwise the console is empty)
#   in/              optional: files copied into the scratch folder the loader runs in
#   setup            optional: bash lines run in the scratch folder just before the loader starts,
#                    in the same shell (so limits it sets apply to the loader); SOURCE_DIR names
#                    the project's root. It may define the function run_loader, called as
#                    `run_loader BINARY ARGUMENTS...` (BINARY runs the loader through the wrapper
#                    when there is one) with
#                    the case's stdin and the console file as its standard input and output, to
#                    run the loader its own way (as another user, with other descriptors,
#                    interrupted); its output is then the console output and its status the exit
#                    status compared. `skip_case REASON` ends a case that cannot run here: the
#                    reason is printed and the status is 77 (CTest's skip). The loader sees no
#                    ZENDREL_LIBRARY_PATH but one the setup exports
#   expected_stdout  the whole console output
#   expected_status  the exit status
#   expected_outfile optional: the report the run must leave; without it, the run must leave no
#                    "outfile" unless in/ brought one, which must then be untouched
#   expected_stderr  optional: the whole of standard error (diagnostics and warnings); without it,
#                    standard error is passed through unchecked. expected_stderr.windows, when
#                    present, stands in for it with a Windows binary (*.exe), whose system reasons
#                    are worded otherwise
#   unix_only        optional: why the case cannot run with a Windows binary (*.exe), which then
#                    skips it (exit status 77); the WebAssembly core skips it too
#   native_only      optional: why the case cannot run with the WebAssembly core (BINARY a *.js
#                    file, run by tests/web/wasm_cli.cjs on a disk in memory), which then skips it
#
# ZENDREL_RUN_WRAPPER, when set, is put before the binary (words split at blanks): an emulator
# such as "qemu-aarch64 -L /usr/aarch64-linux-gnu", or wine. ZENDREL_CASE_TIMEOUT (seconds,
# default 60) bounds the run; whatever the setup left running is ended with it.
#
# Written for bash 3.2 as well (macOS's /bin/bash): no mapfile, no empty array expanded bare.
set -euo pipefail

binary=$1
original_binary=$1
case_dir=$(cd "$2" && pwd)
SOURCE_DIR=$(cd "$(dirname "$0")/../.." && pwd)
export SOURCE_DIR
# shellcheck source=case_files.sh
source "$SOURCE_DIR/tests/e2e/case_files.sh"
if case_needs_unix "$case_dir" "$binary"; then
    echo "skipped for a Windows program: $(cat "$case_dir/unix_only")"
    exit 77
fi
if [[ $binary == *.js ]]; then
    for marker in native_only unix_only; do
        if [[ -f $case_dir/$marker ]]; then
            echo "skipped for the WebAssembly core: $(cat "$case_dir/$marker")"
            exit 77
        fi
    done
fi
scratch=$(mktemp -d)
wrapper_dir=$(mktemp -d)
chmod 755 "$wrapper_dir" # a case may run the loader as another user
trap 'chmod -R u+rwx "$scratch" 2>/dev/null; rm -rf "$scratch" "$wrapper_dir"' EXIT

if [[ -d $case_dir/in ]]; then
    cp -R "$case_dir/in/." "$scratch/"
fi
# The command: the binary, then one argument per line of args. With a wrapper, the binary is a
# small script that runs the real one through it, so that a setup's run_loader gets one program
# to run however it runs it.
if [[ -n ${ZENDREL_RUN_WRAPPER:-} ]]; then
    wrapped=$wrapper_dir/zendrel
    printf '#!/bin/sh\nexec %s "%s" "$@"\n' "$ZENDREL_RUN_WRAPPER" "$binary" >"$wrapped"
    chmod 755 "$wrapped"
    binary=$wrapped
fi
read_case_arguments "$case_dir"
command=("$binary" ${case_arguments[@]+"${case_arguments[@]}"})
stdin_file=$(case_stdin "$case_dir")
timeout=${ZENDREL_CASE_TIMEOUT:-60}

# The run goes in a process group of its own (job control on), so that a watchdog can end it
# with everything the setup started, such as a writer still waiting at a FIFO nobody opened.
set -m
: >"$scratch/.stdout"
: >"$scratch/.stderr"
(
    cd "$scratch"
    run_loader() { exec "$@"; }
    skip_case() {
        echo "$*" >"$scratch/.skipped"
        exit 77
    }
    if [[ -f $case_dir/setup ]]; then
        # shellcheck disable=SC1091
        source "$case_dir/setup"
    fi
    run_loader "${command[@]}" <"$stdin_file" >"$scratch/.stdout" 2>"$scratch/.stderr"
) &
run=$!
(
    sleep "$timeout"
    echo "timeout" >"$scratch/.timed-out"
    kill -KILL -- "-$run"
) </dev/null >/dev/null 2>&1 &
watchdog=$!
set +m
status=0
wait "$run" || status=$?
# KILL, not TERM: a subshell just started still carries the EXIT trap, which TERM would run.
kill -KILL -- "-$watchdog" 2>/dev/null || true
wait "$watchdog" 2>/dev/null || true
kill -KILL -- "-$run" 2>/dev/null || true
if [[ -f $scratch/.skipped ]]; then
    echo "skipped: $(cat "$scratch/.skipped")"
    exit 77
fi

failed=0
if [[ -f $scratch/.timed-out ]]; then
    echo "the run did not end within $timeout s and was stopped"
    failed=1
fi
if ! cmp -s "$scratch/.stdout" "$case_dir/expected_stdout"; then
    echo "console output differs (- expected, + actual):"
    diff -u "$case_dir/expected_stdout" "$scratch/.stdout" || true
    failed=1
fi
expected_stderr=$case_dir/expected_stderr
# The system's reason for a failure may be worded otherwise on Windows.
if [[ $original_binary == *.exe && -f $case_dir/expected_stderr.windows ]]; then
    expected_stderr=$case_dir/expected_stderr.windows
fi
if [[ -f $expected_stderr ]]; then
    if ! cmp -s "$scratch/.stderr" "$expected_stderr"; then
        echo "standard error differs (- expected, + actual):"
        diff -u "$expected_stderr" "$scratch/.stderr" || true
        failed=1
    fi
else
    cat "$scratch/.stderr" >&2
fi
expected_status=$(cat "$case_dir/expected_status")
if [[ $status != "$expected_status" ]]; then
    echo "exit status $status, expected $expected_status"
    failed=1
fi
if [[ -f $case_dir/expected_outfile ]]; then
    if [[ ! -f $scratch/outfile ]]; then
        echo "no outfile was written"
        failed=1
    elif ! cmp -s "$scratch/outfile" "$case_dir/expected_outfile"; then
        echo "outfile differs (- expected, + actual):"
        diff -u "$case_dir/expected_outfile" "$scratch/outfile" | cat -vet | head -60 || true
        failed=1
    fi
elif [[ -f $case_dir/in/outfile ]]; then
    if ! cmp -s "$scratch/outfile" "$case_dir/in/outfile"; then
        echo "the earlier outfile was changed"
        failed=1
    fi
elif [[ -e $scratch/outfile && ! -d $scratch/outfile ]]; then
    echo "an outfile was written, none expected"
    failed=1
fi
leftovers=$(find "$scratch" -maxdepth 1 -name '*.tmp' | head -n 3)
if [[ -n $leftovers ]]; then
    echo "temporary files were left behind: $leftovers"
    failed=1
fi
exit "$failed"
