#!/usr/bin/env bash
# Every end-to-end case's JSON document (--json), checked against the schema
# (docs/run.schema.json) by a real validator (python3-jsonschema): for every case that succeeds,
# its console member is what the run printed, its report the report's bytes; a case that fails
# before it writes its files writes no document.
#
# Usage: check_schema.sh BINARY SOURCE_DIR
# Exits with 77 (skipped) when python3's jsonschema is missing. Written for bash 3.2 as well.
set -euo pipefail

absolute() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
binary=$(absolute "$1")
SOURCE_DIR=$(cd "$2" && pwd)
export SOURCE_DIR
# shellcheck source=../e2e/case_files.sh
source "$SOURCE_DIR/tests/e2e/case_files.sh"
if ! python3 -c 'import jsonschema' 2>/dev/null; then
    echo "skipped: python3's jsonschema is not installed (Debian: python3-jsonschema)"
    exit 77
fi
run=("$binary")
if [[ -n ${ZENDREL_RUN_WRAPPER:-} ]]; then
    # shellcheck disable=SC2206
    run=($ZENDREL_RUN_WRAPPER "$binary")
fi
scratch=$(mktemp -d)
trap 'chmod -R u+rwx "$scratch" 2>/dev/null; rm -rf "$scratch"' EXIT
documents=()
failed=0

for case_dir in "$SOURCE_DIR"/tests/e2e/cases/*/; do
    case_name=$(basename "$case_dir")
    if case_runs_its_own_loader "$case_dir" || case_needs_unix "$case_dir" "$binary"; then
        continue
    fi
    read_case_arguments "$case_dir"
    # A case that asks for a document itself (its last --json) is checked with that one.
    written=.run.json
    own=()
    [[ ${#case_arguments[@]} -gt 0 ]] && own=("${case_arguments[@]}")
    ask=(--json .run.json)
    for ((i = 0; i + 1 < ${#own[@]}; i++)); do
        [[ ${own[i]} == -- ]] && break
        if [[ ${own[i]} == --json ]]; then
            written=${own[i + 1]}
            ask=()
        fi
    done
    status=0
    run_in_case_folder "$case_dir" "$scratch/run" "${run[@]}" ${ask[@]+"${ask[@]}"} \
        ${case_arguments[@]+"${case_arguments[@]}"} || status=$?
    [[ $status == 77 ]] && continue
    if [[ $(cat "$case_dir/expected_status") == 0 && -f $case_dir/expected_outfile ]]; then
        if [[ ! -f $scratch/run/$written ]]; then
            echo "$case_name: no document was written"
            failed=1
            continue
        fi
        document=$scratch/$case_name.command.json
        mv "$scratch/run/$written" "$document"
        documents+=("$document")
        report=$(sed -n 's/^Writing output to "\(.*\)"\.\.\.$/\1/p' "$scratch/run/.console")
        python3 - "$document" "$scratch/run/.console" "$scratch/run/$report" <<'PYTHON' || failed=1
import json, sys
document = json.load(open(sys.argv[1], encoding="utf-8"))
console = open(sys.argv[2], encoding="latin-1", newline="").read()
report = open(sys.argv[3], encoding="latin-1", newline="").read()
if document["console"] != console or document["report"] != report or document["status"] != 0:
    print(sys.argv[1] + ": the console, report or status is not the run's")
    sys.exit(1)
PYTHON
    elif [[ -e $scratch/run/$written ]] && ! grep -q '^Writing output to' "$scratch/run/.console"; then
        # (A run whose report cannot take its place fails after the other files took theirs.)
        echo "$case_name: a run that failed before writing its files wrote a document"
        failed=1
    fi
done
python3 "$SOURCE_DIR/tests/json/validate.py" "$SOURCE_DIR/docs/run.schema.json" "${documents[@]}" ||
    failed=1
exit "$failed"
