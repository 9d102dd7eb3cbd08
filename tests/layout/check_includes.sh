#!/usr/bin/env bash
# Keeps the stages layered: a file under src/ includes only its own folder and the folders below
# it, in the order web -> driver -> report -> link -> objfile -> common. Prints every include that points
# up and fails when there is one.
#
# Usage: check_includes.sh SOURCE_DIR
set -euo pipefail
cd "$1/src"
rank() {
    case $1 in
    common) echo 0 ;;
    objfile) echo 1 ;;
    link) echo 2 ;;
    report) echo 3 ;;
    driver) echo 4 ;;
    web) echo 5 ;;
    *) echo 99 ;;
    esac
}
failed=0
for file in */*.cpp */*.hpp; do
    folder=${file%%/*}
    own=$(rank "$folder")
    if [[ $own == 99 ]]; then
        echo "$file: src/$folder is no stage of the layering; add it to this check"
        failed=1
        continue
    fi
    while IFS= read -r included; do
        target=${included%%/*}
        [[ $target == zendrel || $target == "$included" ]] && continue # generated or support headers
        if [[ $(rank "$target") -gt $own ]]; then
            echo "$file includes \"$included\", a folder above its own"
            failed=1
        fi
    done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
done
if [[ $failed -eq 0 ]]; then
    echo "Every include under src/ points down."
fi
exit "$failed"
