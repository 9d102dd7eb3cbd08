#!/usr/bin/env bash
# Keeps the stages layered: a file under src/ includes only its own folder and the folders below
# it, in the order web -> driver -> report -> link -> objfile -> common. A header of tests/support
# (included by the tests beside the code) stands as high as the highest folder it includes, so
# that a test uses no support above its own stage either. Prints every include that points up
# and fails when there is one.
#
# Usage: check_includes.sh SOURCE_DIR
set -euo pipefail
support=$(cd "$1/tests/support" && pwd)
cd "$1/src"
rank() {
    case $1 in
    common) echo 0 ;;
    objfile) echo 1 ;;
    link) echo 2 ;;
    report) echo 3 ;;
    machine) echo 3 ;;
    driver) echo 4 ;;
    web) echo 5 ;;
    *) echo 99 ;;
    esac
}
# The rank of the tests/support header NAME: the highest of what it includes, through the others.
support_rank() {
    local highest=0 included r
    while IFS= read -r included; do
        if [[ $included == */* ]]; then
            r=$(rank "${included%%/*}")
        elif [[ -f $support/$included ]]; then
            r=$(support_rank "$included")
        else
            continue
        fi
        if [[ $r != 99 && $r -gt $highest ]]; then
            highest=$r
        fi
    done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$support/$1")
    echo "$highest"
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
        [[ $target == zendrel ]] && continue # generated headers
        if [[ $target == "$included" ]]; then
            [[ -f $support/$included ]] || continue
            if [[ $(support_rank "$included") -gt $own ]]; then
                echo "$file includes \"$included\" (tests/support), which stands above its folder"
                failed=1
            fi
        elif [[ $(rank "$target") -gt $own ]]; then
            echo "$file includes \"$included\", a folder above its own"
            failed=1
        fi
    done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
done
if [[ $failed -eq 0 ]]; then
    echo "Every include under src/ points down."
fi
exit "$failed"
