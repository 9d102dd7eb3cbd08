#!/usr/bin/env bash
# Writes the fuzzer's seed corpus into the folder given as the only argument: one input per
# end-to-end case that loads object files (its start address and its files in command-line
# order), one per object file alone, and the bundled examples linked together.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$1
mkdir -p "$out"

# One fuzz input: the start address line, then the texts separated by "%%" lines.
write_input() {
    local name=$1 address=$2
    shift 2
    {
        printf '%s\n' "$address"
        local first=1 file
        for file in "$@"; do
            if [[ $first -eq 0 ]]; then
                printf '%%%%\n'
            fi
            first=0
            cat "$file"
            # A text that lacks its last line end gets one, so that the separator stands alone.
            if [[ -s $file && $(tail -c 1 "$file" | od -An -c | tr -d ' ') != '\n' ]]; then
                printf '\n'
            fi
        done
    } >"$out/$name"
}

for case_dir in "$root"/tests/e2e/cases/*/; do
    case_name=$(basename "$case_dir")
    [[ -f $case_dir/args ]] || continue
    mapfile -t arguments <"$case_dir/args"
    address=0
    files=()
    for ((i = 0; i < ${#arguments[@]}; i++)); do
        argument=${arguments[i]}
        if [[ $argument == -a || $argument == -A ]]; then
            if ((i + 1 < ${#arguments[@]})); then
                address=${arguments[i + 1]}
                i=$((i + 1))
            fi
        elif [[ -f $case_dir/in/$argument ]]; then
            files+=("$case_dir/in/$argument")
        fi
    done
    [[ ${#files[@]} -gt 0 ]] || continue
    write_input "case-$case_name" "$address" "${files[@]:0:4}"
    for file in "${files[@]}"; do
        write_input "file-$case_name-$(basename "$file" .obj)" 1000 "$file"
    done
done
write_input examples-linked 1000 "$root/examples/main.obj" "$root/examples/lib.obj"
write_input examples-main 4005 "$root/examples/main.obj"
printf '4000' >"$out/no-files"
