#!/usr/bin/env bash
# Installs a built tree into a scratch prefix, as a user would, and checks what arrived there:
#   - bin/zendrel runs and its banner carries the project version;
#   - share/man/man1/zendrel.1 renders with groff without a single warning;
#   (bin and share/man are the defaults; the build's own install directories are passed in.)
#   - the rendered page names every failure message the loader has, the usage line, and the
#     bundled example's console output and report line for line, so it cannot drift from the code.
#
# Usage: check_install.sh CMAKE BUILD_DIR VERSION SOURCE_DIR BINDIR MANDIR [EXECUTABLE]
# EXECUTABLE is the binary's file name (zendrel, or zendrel.exe on Windows). ZENDREL_RUN_WRAPPER,
# when set, is put before the binary (an emulator, or wine).
set -euo pipefail

cmake=$1
build_dir=$2
version=$3
source_dir=$4
bindir=$5
mandir=$6
executable=${7:-zendrel}
wrapper=()
set -f
for word in ${ZENDREL_RUN_WRAPPER:-}; do
    wrapper+=("$word")
done
set +f

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix
failed=0
fail() {
    echo "FAIL: $*"
    failed=1
}

"$cmake" --install "$build_dir" --prefix "$prefix" >"$scratch/install.log" ||
    { cat "$scratch/install.log"; echo "FAIL: cmake --install failed"; exit 1; }

binary=$prefix/$bindir/$executable
page=$prefix/$mandir/man1/zendrel.1
[[ -x $binary ]] || fail "$binary was not installed"
[[ -f $page ]] || fail "$page was not installed"
[[ $failed -eq 0 ]] || exit 1

# The installed binary, run with no arguments in an empty folder: banner, usage, status 0, no file.
mkdir "$scratch/run"
status=0
(cd "$scratch/run" && exec ${wrapper[@]+"${wrapper[@]}"} "$binary" </dev/null >"$scratch/banner.txt") ||
    status=$?
[[ $status -eq 0 ]] || fail "the installed zendrel ended with status $status"
first_line=$(head -n 1 "$scratch/banner.txt")
[[ $first_line == "SIC/XE Linker/Loader Version $version" ]] ||
    fail "banner reads '$first_line', expected version $version"
[[ -z $(ls -A "$scratch/run") ]] || fail "the usage run left files behind"

# The page, rendered with every groff warning enabled. Any output on stderr is a failure.
if ! command -v groff >/dev/null 2>&1; then
    echo "FAIL: groff is needed to check the manual page (Debian package groff-base)"
    exit 1
fi
# render OUTPUT FILE...: formats the files as one manual page into OUTPUT.
render() {
    local output=$1
    shift
    groff -man -Tutf8 -ww -P-cbou "$@" >"$output" 2>"$scratch/groff.err"
    local rc=$?
    if [[ $rc -ne 0 || -s $scratch/groff.err ]]; then
        echo "FAIL: groff reported problems (status $rc):"
        cat "$scratch/groff.err"
        return 1
    fi
}
render "$scratch/page.txt" "$page" || failed=1

# A second rendering in which a bare "-" prints as a typographic hyphen: options, dashes and
# minus signs written without "\-" then no longer match what the loader prints and are caught by
# the comparisons below.
# (The macro package resets characters in .TH, so the mapping goes right after it.)
awk '{ print } /^\.TH / { print ".char - \\[hy]" }' "$page" >"$scratch/strict.1"
grep -qxF '.char - \[hy]' "$scratch/strict.1" || fail "the page has no .TH line"
render "$scratch/strict.txt" "$scratch/strict.1" || failed=1

grep -qF "zendrel $version" "$scratch/page.txt" || fail "the page's footer lacks 'zendrel $version'"

# Page text with runs of white space (line breaks included) squeezed to one blank.
flat=$(tr -s ' \n' '  ' <"$scratch/strict.txt")
# Page lines without their indentation, for the verbatim examples.
sed -e 's/^ *//' -e 's/ *$//' "$scratch/strict.txt" >"$scratch/lines.txt"

# Every failure message, taken from the one header that holds them all.
messages=$(sed -e 's://.*$::' "$source_dir/src/common/messages.hpp" | tr '\n' ' ' |
    grep -o '"[^"]*"' | sed -e 's/^"//' -e 's/"$//' -e 's/ *$//')
[[ -n $messages ]] || fail "no messages found in messages.hpp"
while IFS= read -r message; do
    [[ $flat == *"$message"* ]] || fail "the page does not mention the message '$message'"
done <<<"$messages"

# Lines the loader prints, and the bundled example's command, console output and report.
example=$source_dir/tests/e2e/cases/bundled_examples
{
    echo "\$ zendrel $(paste -s -d ' ' "$example/args")"
    tail -n 1 "$source_dir/tests/e2e/cases/usage/expected_stdout"
    cat "$example/expected_stdout"
    tr -d '\r' <"$example/expected_outfile"
} | sed -e 's/^ *//' -e 's/ *$//' | grep -v '^$' >"$scratch/wanted.txt"
while IFS= read -r line; do
    grep -qxF -- "$line" "$scratch/lines.txt" || fail "the page lacks the line '$line'"
done <"$scratch/wanted.txt"

if [[ $failed -eq 0 ]]; then
    echo "installed into $prefix: binary runs, manual page renders cleanly and matches the loader"
fi
exit "$failed"
