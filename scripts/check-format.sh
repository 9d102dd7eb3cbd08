#!/usr/bin/env bash
# Checks that every C++ file of the project is formatted as .clang-format says; lists the files
# that are not and shows what would change. With --fix it formats them in place instead.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/ensure-packages.sh" clang-format
cd "$root"
mapfile -t files < <(git ls-files -- '*.cpp' '*.hpp' '*.hpp.in')
if [[ ${1:-} == --fix ]]; then
    clang-format -i "${files[@]}"
    exit 0
fi
unformatted=()
for file in "${files[@]}"; do
    if ! clang-format --dry-run --Werror "$file" >/dev/null 2>&1; then
        unformatted+=("$file")
    fi
done
if [[ ${#unformatted[@]} -gt 0 ]]; then
    echo "Not formatted as .clang-format says (scripts/check-format.sh --fix formats them):"
    for file in "${unformatted[@]}"; do
        echo "  $file"
        clang-format "$file" | diff -u "$file" - | head -n 20 || true
    done
    exit 1
fi
echo "All ${#files[@]} C++ files are formatted."
