#!/usr/bin/env bash
# The programs the loader emits, loaded again, on every end-to-end case that succeeds (exit status
# 0 and a report; a case whose setup runs the loader its own way, or that names its report's file
# itself, is left out):
#  - the absolute object program (--emit-object), loaded at its own address, gives the same dump
#    and closing lines as the case's run;
#  - the relocatable program (--emit-relocatable), loaded at X, gives the dump that linking the
#    case's inputs at X gives, for several X (only the case's own address when another -a cannot
#    be added after its arguments); or the run refuses the program, names a field it cannot
#    relocate and writes nothing.
#
# Usage: check_emitted_programs.sh BINARY CASES_DIR
# ZENDREL_RUN_WRAPPER, when set, is put before the binary, as in run_case.sh.
# Written for bash 3.2 as well (macOS's /bin/bash).
set -euo pipefail

binary=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
cases_dir=$(cd "$2" && pwd)
SOURCE_DIR=$(cd "$(dirname "$0")/../.." && pwd)
export SOURCE_DIR
# shellcheck source=case_files.sh
source "$SOURCE_DIR/tests/e2e/case_files.sh"
run=("$binary")
if [[ -n ${ZENDREL_RUN_WRAPPER:-} ]]; then
    # shellcheck disable=SC2206
    run=($ZENDREL_RUN_WRAPPER "$binary")
fi
scratch=$(mktemp -d)
trap 'chmod -R u+rwx "$scratch" 2>/dev/null; rm -rf "$scratch"' EXIT

# The dump and closing lines of a report: everything from the dump's heading on.
dump_of() {
    sed -n '/^Address      Contents/,$p' "$1"
}

failed=0
checked=0
refused=0
fail() {
    echo "$case_name: $*"
    failed=1
}

for case_dir in "$cases_dir"/*/; do
    case_name=$(basename "$case_dir")
    [[ $(cat "$case_dir/expected_status") == 0 && -f $case_dir/expected_outfile ]] || continue
    if case_runs_its_own_loader "$case_dir" || case_needs_unix "$case_dir" "$binary"; then
        continue
    fi
    keep=$scratch/$case_name
    work=$scratch/$case_name.run
    mkdir "$keep"
    read_case_arguments "$case_dir"
    # Whether "-a X" may follow the case's arguments: not after "--", nor after a lone -a.
    # A case that names its report's file itself (its outfile another output) is left out.
    can_move=1
    last=""
    own_report=0
    for argument in ${case_arguments[@]+"${case_arguments[@]}"}; do
        [[ $argument == -- ]] && can_move=0
        [[ $can_move == 1 && ($argument == -o || $argument == --output || $argument == --output=*) ]] &&
            own_report=1
        last=$argument
    done
    [[ $own_report == 1 ]] && continue
    [[ $last == -a || $last == -A ]] && can_move=0
    # Runs the loader as the case does, in $work made afresh (run_in_case_folder), with the
    # arguments of the array named BEFORE ahead of the case's and those of the array named AFTER
    # behind them (bash 3.2 has no references to arrays); the console goes to $work/.console.
    # keep_files then moves what it wrote to $keep.
    in_case() { # BEFORE AFTER
        local before=$1 after=$2
        eval "set -- \${$before[@]+\"\${$before[@]}\"} \${case_arguments[@]+\"\${case_arguments[@]}\"} \${$after[@]+\"\${$after[@]}\"}"
        run_in_case_folder "$case_dir" "$work" "${run[@]}" "$@"
    }
    keep_files() {
        local name
        for name in "$@"; do
            rm -f "$keep/$name"
            [[ -e $work/$name ]] && mv "$work/$name" "$keep/$name"
        done
        return 0
    }
    none=()
    object=(--emit-object .abs.obj -o .linked)
    status=0
    in_case object none || status=$?
    keep_files .abs.obj .linked
    [[ $status == 77 ]] && continue
    if [[ $status != 0 ]]; then
        fail "the run with --emit-object failed: $(tail -n 1 "$work/.console")"
        continue
    fi
    cd "$keep"
    start=$(sed -n 's/^Program loaded at address: \([0-9A-F]*\).*/\1/p' .linked)
    "${run[@]}" .abs.obj -a "$start" -o .loaded </dev/null >/dev/null 2>&1 ||
        fail "the object program does not load at $start"
    if [[ "$(dump_of .loaded)" != "$(dump_of .linked)" ]]; then
        fail "the object program loaded at $start gives another dump"
    fi
    checked=$((checked + 1))

    relocatable=(--emit-relocatable .rel.obj -o .linked)
    status=0
    in_case relocatable none || status=$?
    if [[ $status != 0 ]]; then
        if ! grep -q '^Error: Relocated Field' "$work/.console"; then
            fail "the run with --emit-relocatable failed: $(tail -n 1 "$work/.console")"
        elif [[ -e $work/.rel.obj || -e $work/.linked ]]; then
            fail "a refused relocatable program left a file"
        fi
        refused=$((refused + 1))
        continue
    fi
    keep_files .rel.obj
    cd "$keep"
    # The names the program still needs (left unresolved on purpose, each with its reference
    # number in the refer record) are left so again.
    reload=()
    needed=$(sed -n 's/^R\(.*\)$/\1/p' .rel.obj | head -n 1 | tr -d '\r')
    if [[ -n $needed ]]; then
        printf 'NOCALL %s\n' "$(printf '%s' "$needed" | sed 's/..\(......\)/\1,/g; s/ *,/,/g; s/,$//')" \
            >.nocall.txt
        reload=(-c .nocall.txt)
    fi
    length=$(head -n 1 .rel.obj | cut -c 14-19)
    top=$(printf '%X' $((0x100000 - 0x$length)))
    addresses=("$start")
    [[ $can_move == 1 ]] && addresses+=(0 1000 "$top")
    for address in "${addresses[@]}"; do
        at=(-o .at)
        more=()
        [[ $can_move == 1 ]] && more=(-a "$address")
        in_case at more || continue
        keep_files .at
        cd "$keep"
        "${run[@]}" .rel.obj ${reload[@]+"${reload[@]}"} -a "$address" -o .moved </dev/null \
            >/dev/null 2>&1 ||
            fail "the relocatable program does not load at $address"
        if [[ "$(dump_of .moved)" != "$(dump_of .at)" ]]; then
            fail "the relocatable program loaded at $address differs from the link there"
        fi
    done
    cd "$scratch"
done
echo "$checked cases emitted and loaded again; $refused relocatable programs refused"
[[ $checked -gt 0 ]] || failed=1
exit "$failed"
