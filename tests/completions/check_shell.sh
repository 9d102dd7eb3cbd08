#!/usr/bin/env bash
# Installs the build into a scratch prefix (cmake --install) and runs one shell's completion from
# where it was installed, as that shell finds it, for a few words typed in a folder of object
# files and others: each must offer exactly the candidates of the table below.
#   bash: bash-completion's loader, which finds PREFIX/share/bash-completion/completions/zendrel
#         with PREFIX/share on XDG_DATA_DIRS; then once more the file alone, without
#         bash-completion (a ~/.bashrc that sources it);
#   zsh:  compinit with PREFIX/share/zsh/site-functions on $fpath, in an interactive zsh in a
#         pseudo-terminal, <TAB> after the words;
#   fish: PREFIX/share/fish/vendor_completions.d through XDG_DATA_DIRS, "complete -C".
# Skipped (status 77) when the shell is not installed.
#
# Usage: check_shell.sh CMAKE BUILD_DIR SHELL
set -euo pipefail
cmake=$1
build_dir=$2
shell=$3
here=$(cd "$(dirname "$0")" && pwd)

case $shell in
bash | zsh | fish) ;;
*) echo "unknown shell '$shell'" >&2; exit 2 ;;
esac
if ! command -v "$shell" >/dev/null 2>&1; then
    echo "skipped: $shell is not installed (scripts/ensure-packages.sh $shell installs it)"
    exit 77
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix
"$cmake" --install "$build_dir" --prefix "$prefix" >"$scratch/install.log" ||
    { cat "$scratch/install.log"; echo "FAIL: cmake --install failed"; exit 1; }

# The folder the words are completed in.
work=$scratch/work
mkdir -p "$work/exdir" "$work/lib"
touch "$work/ex1.obj" "$work/ex2.OBJ" "$work/extra.txt" "$work/main.obj"

# The table: the words typed (a blank at the end: a new word begins), "|", the candidates, sorted
# (a folder without its "/"; the part of the word up to its last "=" is left out of each, as
# bash offers them).
cat >"$scratch/table.txt" <<'TABLE'
zendrel --em|--emit-object --emit-relocatable
zendrel --color=|always auto never
zendrel --color=n|never
zendrel ex|ex1.obj ex2.OBJ exdir
zendrel --color ex|ex1.obj ex2.OBJ exdir
zendrel -l e|ex1.obj ex2.OBJ exdir
zendrel --library=e|ex1.obj ex2.OBJ exdir
zendrel -o e|ex1.obj ex2.OBJ exdir extra.txt
zendrel --output=e|ex1.obj ex2.OBJ exdir extra.txt
zendrel -L |exdir lib
zendrel --library-path=|exdir lib
zendrel -c e|ex1.obj ex2.OBJ exdir extra.txt
zendrel --json=e|ex1.obj ex2.OBJ exdir extra.txt
zendrel -a |
zendrel -A |
zendrel --trace-symbol |
zendrel --program-name=|
zendrel --max-steps |
zendrel -w --qu|--quiet
zendrel --input-device F1=ex|ex1.obj ex2.OBJ exdir extra.txt
zendrel main.obj -- m|main.obj
TABLE

# candidates LINE: what the shell offers for LINE, one a line (in the order it gives them).
case $shell in
bash)
    candidates() {
        bash "$here/bash_candidates.sh" "$mode" "$prefix" "$1" </dev/null
    }
    modes="bash-completion plain"
    [[ -f /usr/share/bash-completion/bash_completion ]] || {
        echo "(bash-completion is not installed: the file alone is checked)"
        modes=plain
    }
    ;;
zsh)
    candidates() {
        zsh -f "$here/zsh_candidates.zsh" "$prefix/share/zsh/site-functions" "$1" </dev/null
    }
    modes=zsh
    ;;
fish)
    mkdir -p "$scratch/home"
    candidates() {
        HOME=$scratch/home XDG_CONFIG_HOME=$scratch/home/.config XDG_DATA_HOME=$scratch/home/.local \
            XDG_DATA_DIRS=$prefix/share PATH=$prefix/bin:$PATH fish -c "complete -C '$1'" </dev/null | cut -f 1
    }
    modes=fish
    ;;
esac

failed=0
checked=0
for mode in $modes; do
    while IFS= read -r row; do
        line=${row%%|*}
        wanted=${row#*|}
        word=${line##* }
        strip=""
        [[ $word == *=* ]] && strip=${word%=*}=
        got=$(cd "$work" && candidates "$line" | sed -e "s|^${strip}||" -e 's|/$||' | sort -u |
            tr '\n' ' ')
        got=${got% }
        if [[ $got != "$wanted" ]]; then
            echo "FAIL ($mode): '$line' offers '$got', expected '$wanted'"
            failed=1
        fi
        checked=$((checked + 1))
    done <"$scratch/table.txt"
done
[[ $failed -eq 0 ]] && echo "$shell ($modes): $checked completions as expected, from the installed files"
exit "$failed"
