#!/usr/bin/env bash
# Keeps the README true to the program:
#   - it begins with the two set-up commands;
#   - every ```console block that runs build/zendrel prints what the block shows (standard error
#     too, where its command sends it to the block), when run from a copy of the project's
#     examples with the freshly built binary; no block of another kind shows such a session;
#   - it shows the bundled example's report exactly as the loader writes it;
#   - the session of docs/outputs.md, its console blocks run one after another in one folder,
#     prints what each block shows.
#
# Usage: check_readme.sh ZENDREL SOURCE_DIR
# ZENDREL_RUN_WRAPPER, when set, is put before the binary (an emulator, or wine).
# Written for bash 3.2 as well (macOS's /bin/bash): no mapfile, no empty array expanded bare.
set -euo pipefail

binary=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
source_dir=$2
readme=$source_dir/README.md
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0
fail() {
    echo "FAIL: $*"
    failed=1
}

# The first lines: the title, an empty line, then a code block of the two commands.
line1='' line2='' line3='' line4='' line5='' line6=''
{ IFS= read -r line1 && IFS= read -r line2 && IFS= read -r line3 && IFS= read -r line4 &&
    IFS= read -r line5 && IFS= read -r line6; } <"$readme" || true
[[ $line1 == "# zendrel" && -z $line2 && $line3 == '```sh' &&
    $line4 == "scripts/examples.sh "* && $line5 == "scripts/test.sh "* &&
    $line6 == '```' ]] || fail "README.md does not begin with the two set-up commands"

# Each console block, its indentation removed, into block.N: a "$ command" line, then the output.
# (The session's blocks are numbered from 1000, so that they sort after the README's and in order.)
split_blocks() { # FILE FIRST_NUMBER
    awk -v dir="$scratch" -v n="$2" '
        /^ *```console$/ { inside = 1; n++; indent = index($0, "`") - 1; next }
        inside && /^ *```$/ { inside = 0; next }
        inside { print substr($0, indent + 1) > (dir "/block." n) }
    ' "$1"
}
split_blocks "$readme" 100
# A session shown in another kind of block would escape the check (as an example of standard
# error once did): every block that begins with "$ build/zendrel" is a console block.
unchecked=$(awk '/^ *```/ { fence = $0; sub(/^ */, "", fence); getline first; sub(/^ */, "", first)
        if (fence != "```console" && index(first, "$ build/zendrel") == 1) print first }' "$readme")
[[ -z $unchecked ]] || fail "README.md shows a session outside a console block: $unchecked"
blocks=("$scratch"/block.*)
[[ -e ${blocks[0]} ]] || fail "README.md shows no console session"
split_blocks "$source_dir/docs/outputs.md" 1000
blocks=("$scratch"/block.*)

for block in "${blocks[@]}"; do
    [[ -e $block ]] || continue
    command_line=$(head -n 1 "$block")
    [[ $command_line == '$ '* ]] || { fail "a console block does not begin with '\$ '"; continue; }
    command_line=${command_line#'$ '}
    [[ $command_line == *build/zendrel* || $block == */block.1??? ]] || continue
    tail -n +2 "$block" >"$block.expected"
    run=$block.run
    shown=README.md
    if [[ $block == */block.1??? ]]; then
        run=$scratch/session # one folder for the whole session
        shown=docs/outputs.md
    fi
    if [[ ! -d $run/build ]]; then # the session's folder is set up by its first block
        mkdir -p "$run/build"
        cp -R "$source_dir/examples" "$run/examples"
        if [[ -n ${ZENDREL_RUN_WRAPPER:-} ]]; then
            printf '#!/bin/sh\nexec %s "%s" "$@"\n' "$ZENDREL_RUN_WRAPPER" "$binary" \
                >"$run/build/zendrel"
            chmod +x "$run/build/zendrel"
        else
            ln -s "$binary" "$run/build/zendrel"
        fi
    fi
    (cd "$run" && bash -c "$command_line" >"$block.actual" 2>&1 </dev/null) || true
    if ! cmp -s "$block.expected" "$block.actual"; then
        fail "$shown shows other output for: $command_line"
        diff -u "$block.expected" "$block.actual" || true
    fi
done

# The bundled example's report, CR LF shown as line ends, stands in the README as one block.
report=$(tr -d '\r' <"$source_dir/tests/e2e/cases/bundled_examples/expected_outfile")
[[ $(cat "$readme") == *$'```text\n'"$report"$'\n```'* ]] ||
    fail "README.md does not show the bundled example's report as the loader writes it"

[[ $failed -eq 0 ]] && echo "README.md begins with the set-up commands and its sessions are true"
exit "$failed"
