#!/usr/bin/env bash
# Interrupts the commit of a run's files at each of its system calls and checks what is left.
#
#   scripts/kill-loop.sh [BINARY]      (default: build/zendrel)
#
# A run writes four files (the report, an absolute and a relocatable program, the JSON
# document) over earlier ones. strace delivers a signal (INT, TERM, HUP, QUIT, USR1) at the Nth
# fsync, write, linkat or rename of the run, for N from 1 to one past the calls the run makes,
# with unnamed temporary files and with named ones (strace makes /proc/self/fd look missing,
# which unnamed files need). Every run must end with the four files all old or all new and no
# hidden temporary file left. Prints the runs, and the runs that failed; exits 1 if any did.
# Not in the test command: a few hundred traced runs take a minute or so
# (tests/e2e/cases/interrupted_while_committing_outputs is its fast form).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
binary=$(cd "$(dirname "${1:-$root/build/zendrel}")" && pwd)/$(basename "${1:-$root/build/zendrel}")
command -v strace >/dev/null 2>&1 || { echo "strace is not installed (scripts/ensure-packages.sh strace)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
cp "$root/tests/e2e/cases/output_keeps_mode_and_owner/in/prog.obj" .
files=(outfile x.obj x.rel run.json)
command_line=("$binary" prog.obj -a 0 --emit-object x.obj --emit-relocatable x.rel --json run.json)
# The new files, from a run not interrupted.
"${command_line[@]}" >/dev/null 2>&1
mkdir new
cp "${files[@]}" new/
ulimit -c 0
runs=0
failures=0
for form in unnamed named; do
    inject=()
    [[ $form == named ]] && inject=(-e inject=access:error=ENOENT)
    for call in fsync write linkat rename; do
        # How many such calls a run makes, counted once.
        for file in "${files[@]}"; do echo old >"$file"; done
        count=$(strace -f -qq -o /dev/stdout -e trace="$call" ${inject[@]+"${inject[@]}"} \
            "${command_line[@]}" 2>/dev/null | grep -c "^[0-9]* *$call(" || true)
        for ((when = 1; when <= count + 1; when++)); do
            for signal in INT TERM HUP QUIT USR1; do
                for file in "${files[@]}"; do echo old >"$file"; done
                status=0
                { strace -qq -o /dev/null -e trace="access,$call" ${inject[@]+"${inject[@]}"} \
                    -e inject="$call:signal=$signal:when=$when" "${command_line[@]}" \
                    >/dev/null 2>&1 || status=$?; } 2>/dev/null
                runs=$((runs + 1))
                old=0
                new=0
                for file in "${files[@]}"; do
                    if [[ $(cat "$file") == old ]]; then
                        old=$((old + 1))
                    elif cmp -s "$file" "new/$file"; then
                        new=$((new + 1))
                    fi
                done
                left=$(find . -maxdepth 1 -name '.*.tmp' | wc -l | tr -d ' ')
                if [[ $old -ne ${#files[@]} && $new -ne ${#files[@]} || $left -ne 0 ]]; then
                    failures=$((failures + 1))
                    echo "FAILED: $form files, $signal at $call $when: status $status, $old old, $new new, $left hidden files left"
                    rm -f ./.*.tmp
                fi
            done
        done
    done
done
echo "$runs runs, $failures with a mixed set or a hidden file left"
[[ $failures -eq 0 ]]
