#!/usr/bin/env bash
# Every end-to-end case's JSON document (--json), checked against the schema
# (docs/run.schema.json) by a real validator (python3-jsonschema): for every case that succeeds,
# its console member is what the run printed, its report the report's bytes; a case that fails
# (after its options are understood) writes the document of the failed run: status 1, the
# console as printed, ending with its Error line, no image and no report.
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
    # (A case that names its own document is checked by its own expected output.)
    if case_runs_its_own_loader "$case_dir" || case_needs_unix "$case_dir" "$binary" ||
        grep -qx -- '--json' "$case_dir/args"; then
        continue
    fi
    read_case_arguments "$case_dir"
    written=.run.json
    status=0
    run_in_case_folder "$case_dir" "$scratch/run" "${run[@]}" --json .run.json \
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
    elif grep -q '^Error: .* (Run)$' "$scratch/run/.console"; then
        # A run of the program that failed: the link's whole document, its status 1.
        document=$scratch/$case_name.run.json
        mv "$scratch/run/.run.json" "$document"
        documents+=("$document")
        python3 - "$document" "$scratch/run/.console" <<'PYTHON' || failed=1
import json, sys
document = json.load(open(sys.argv[1], encoding="utf-8"))
console = open(sys.argv[2], encoding="latin-1", newline="").read()
if (document["console"] != console or document["status"] != 1 or "run" not in document
        or document["run"]["success"] or document["report"] is None):
    print(sys.argv[1] + ": not the failed program run's console, status, run and report")
    sys.exit(1)
PYTHON
    elif [[ $(cat "$case_dir/expected_status") != 0 ]] && grep -q '^Error: ' "$scratch/run/.console"; then
        if [[ ! -f $scratch/run/.run.json ]]; then
            # (Unless the document's own file is what failed, as a size limit makes it.)
            grep -q '^Error: Could not \(create\|write\) output file' "$scratch/run/.console" &&
                continue
            echo "$case_name: the failed run wrote no document"
            failed=1
            continue
        fi
        document=$scratch/$case_name.failed.json
        mv "$scratch/run/.run.json" "$document"
        documents+=("$document")
        python3 - "$document" "$scratch/run/.console" <<'PYTHON' || failed=1
import json, sys
document = json.load(open(sys.argv[1], encoding="utf-8"))
console = open(sys.argv[2], encoding="latin-1", newline="").read()
if (document["console"] != console or document["status"] != 1 or document["report"] is not None
        or document["image"]["bytes"] != "" or document["sections"] != []
        or document["diagnostics"][-1]["severity"] != "error"):
    print(sys.argv[1] + ": not the failed run's console, status, diagnostics and empty memory")
    sys.exit(1)
PYTHON
    fi
done
python3 "$SOURCE_DIR/tests/json/validate.py" "$SOURCE_DIR/docs/run.schema.json" "${documents[@]}" ||
    failed=1
exit "$failed"
