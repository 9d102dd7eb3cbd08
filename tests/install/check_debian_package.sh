#!/usr/bin/env bash
# Installs the Debian package as a user would (dpkg -i, as root), and checks the installed files:
#   - /usr/bin/zendrel runs the bundled example from /usr/share/doc/zendrel/examples, with the
#     console output and report of the e2e case bundled_examples;
#   - the manual page is /usr/share/man/man1/zendrel.1.gz, and man finds it;
#   - each completion is where its shell looks on Debian, and each shell finds it there;
#   - the browser page, when the package holds it, is under /usr/share/zendrel/web;
# then removes the package (dpkg -r) and checks that none of its files is left, so the system is
# as it was. Skipped (status 77) without root or dpkg, and when zendrel is installed already.
#
# Usage: check_debian_package.sh DEB SOURCE_DIR
set -euo pipefail
deb=$1
source_dir=$2

if [[ $(id -u) -ne 0 ]] || ! command -v dpkg >/dev/null 2>&1; then
    echo "skipped: installing the package needs root and dpkg"
    exit 77
fi
if dpkg-query -W -f='${Status}' zendrel 2>/dev/null | grep -q 'installed'; then
    echo "skipped: a zendrel package is installed on this machine already; it is left as it is"
    exit 77
fi

scratch=$(mktemp -d)
installed=0
remove_package() {
    if [[ $installed -eq 1 ]]; then
        dpkg -r zendrel >"$scratch/remove.log" 2>&1 || cat "$scratch/remove.log"
        installed=0
    fi
}
trap 'remove_package; rm -rf "$scratch"' EXIT
failed=0
fail() {
    echo "FAIL: $*"
    failed=1
}

dpkg-deb -c "$deb" | awk '{ print $NF }' | sed -e 's:^\./:/:' -e 's:/$::' >"$scratch/contents.txt"
installed=1
dpkg -i "$deb" >"$scratch/install.log" 2>&1 || {
    cat "$scratch/install.log"
    echo "FAIL: dpkg -i $deb failed"
    exit 1
}

# The bundled example, from the installed files, in a folder of its own.
example=$source_dir/tests/e2e/cases/bundled_examples
mkdir "$scratch/run"
arguments=()
while IFS= read -r line; do
    arguments+=("$line")
    [[ $line == *.obj ]] && cp "/usr/share/doc/zendrel/examples/$line" "$scratch/run/"
done <"$example/args"
status=0
(cd "$scratch/run" && exec /usr/bin/zendrel "${arguments[@]}" </dev/null >stdout.txt 2>stderr.txt) ||
    status=$?
[[ $status -eq 0 ]] || fail "the installed zendrel ended with status $status: $(cat "$scratch/run/stderr.txt")"
cmp -s "$example/expected_stdout" "$scratch/run/stdout.txt" ||
    fail "the bundled example's console output differs: $(diff "$example/expected_stdout" "$scratch/run/stdout.txt")"
cmp -s "$example/expected_outfile" "$scratch/run/outfile" ||
    fail "the bundled example's report differs from the e2e case's"

# The manual page, and man finding it.
[[ -f /usr/share/man/man1/zendrel.1.gz ]] || fail "no /usr/share/man/man1/zendrel.1.gz"
if command -v man >/dev/null 2>&1; then
    [[ $(man -w zendrel 2>/dev/null) == /usr/share/man/man1/zendrel.1.gz ]] ||
        fail "man -w zendrel finds '$(man -w zendrel 2>&1)'"
fi
first=$(gzip -dc /usr/share/man/man1/zendrel.1.gz | sed -n -e 1p)
[[ $first == ".TH ZENDREL 1 "* ]] || fail "the manual page begins '$first', not with its .TH line"

# The completions, where each shell looks.
for file in /usr/share/bash-completion/completions/zendrel /usr/share/zsh/vendor-completions/_zendrel \
    /usr/share/fish/vendor_completions.d/zendrel.fish; do
    [[ -f $file ]] || fail "no $file"
done
if [[ -f /usr/share/bash-completion/bash_completion ]]; then
    # bash-completion's own loader, as at the first <TAB> after "zendrel".
    loaded=$(bash -c 'source /usr/share/bash-completion/bash_completion
        __load_completion zendrel && complete -p zendrel' 2>&1) || true
    [[ $loaded == "complete -F _zendrel zendrel" ]] ||
        fail "bash-completion does not load the completion: '$loaded'"
fi
if command -v zsh >/dev/null 2>&1; then
    found=$(zsh -f -c 'autoload -Uz compinit && compinit -u -D && print -r -- $_comps[zendrel]')
    [[ $found == _zendrel ]] || fail "zsh's compinit does not find _zendrel on its fpath: '$found'"
fi
if command -v fish >/dev/null 2>&1; then
    mkdir "$scratch/home"
    found=$(HOME=$scratch/home XDG_CONFIG_HOME=$scratch/home/.config XDG_DATA_HOME=$scratch/home/.local \
        fish -c 'complete -C "zendrel --why"')
    [[ $found == --why-loaded* ]] || fail "fish does not complete 'zendrel --why' from the installed file: '$found'"
fi

# The browser page, when the package has it.
if grep -qx /usr/share/zendrel/web/index.html "$scratch/contents.txt"; then
    for file in index.html zendrel-core.js zendrel.js style.css; do
        [[ -s /usr/share/zendrel/web/$file ]] || fail "no /usr/share/zendrel/web/$file"
    done
else
    echo "(this package holds no browser page)"
fi

# Removed, it leaves none of its files.
remove_package
left=""
while IFS= read -r path; do
    [[ -f $path || -L $path ]] && left="$left $path"
done <"$scratch/contents.txt"
[[ -z $left ]] || fail "dpkg -r left files behind:$left"
dpkg-query -W -f='${Status}' zendrel 2>/dev/null | grep -q 'ok installed' &&
    fail "zendrel is still installed after dpkg -r"

if [[ $failed -eq 0 ]]; then
    echo "$(basename "$deb"): installed, the bundled example run from the installed files," \
        "manual page and completions in place, removed without a trace"
fi
exit "$failed"
