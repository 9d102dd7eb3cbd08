#!/usr/bin/env bash
# Every option the loader's help lists is completed by each shell's completion file, so that the
# files cannot fall behind the option table (the help is made from it):
#   - bash (completions/zendrel.bash): the option among the words offered; one that takes a value
#     also among the long options offered as --option=;
#   - zsh (completions/_zendrel): the option in an _arguments entry, --option= for a long one that
#     takes a value;
#   - fish (completions/zendrel.fish): a "complete" line with -l NAME or -s X, with -r, -x or -a
#     for one that takes a value.
# Then the check itself: each file with one option taken out must fail it.
#
# Usage: check_options_listed.sh ZENDREL SOURCE_DIR
# ZENDREL_RUN_WRAPPER, when set, is put before the binary (an emulator, or wine).
set -euo pipefail
binary=$1
source_dir=$2
wrapper=()
set -f
for word in ${ZENDREL_RUN_WRAPPER:-}; do
    wrapper+=("$word")
done
set +f
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

${wrapper[@]+"${wrapper[@]}"} "$binary" --help </dev/null | tr -d '\r' >"$scratch/help.txt"

# The help's option rows: a line indented by at most 8 blanks whose first word begins with "-".
# Each row's words are read up to its description; every name in it, with whether the row takes
# a value (a name in capitals after a blank or "=", or "[=WHEN]"), goes on a line of
# options.txt: "NAME value" or "NAME flag".
: >"$scratch/options.txt"
while IFS= read -r line; do
    case $line in
    " "-* | "  "-* | "   "-* | "    "-* | "     "-* | "      "-* | "       "-* | "        "-*) ;;
    *) continue ;;
    esac
    # The names and values end where two blanks stand before the description (a row whose names
    # fill their column has one blank there: its first word that is no name nor value ends them).
    label=$(printf '%s\n' "$line" | sed -e 's/^ *//' -e 's/  .*//')
    names=""
    takes=flag
    for word in $(printf '%s\n' "$label" | tr ',' ' '); do
        case $word in
        --) names="$names --" ;;
        -) ;; # standard input, no option
        -*)
            name=${word%%[=[]*}
            [[ $name == "$word" ]] || takes=value
            names="$names $name"
            ;;
        *)
            if [[ $word =~ ^[A-Z][A-Z0-9_]*(=[A-Z][A-Z0-9_]*)?$ ]]; then
                takes=value
            else
                break
            fi
            ;;
        esac
    done
    for name in $names; do
        echo "$name $takes" >>"$scratch/options.txt"
    done
done <"$scratch/help.txt"
count=$(wc -l <"$scratch/options.txt" | tr -d ' ')
if [[ $count -lt 10 ]]; then
    echo "FAIL: only $count options read from zendrel --help:"
    cat "$scratch/help.txt"
    exit 1
fi

# listed SHELL FILE NAME TAKES: whether FILE completes the option NAME (taking a value or not).
listed() {
    local shell=$1 file=$2 name=$3 takes=$4 long=${3#--}
    case $shell in
    bash)
        # The words offered (the options list), and the long ones with a value (long_with_value).
        grep -qE -- "(^|[ \"])$name([ \"]|\$)" "$file" || return 1
        if [[ $takes == value && $name == --* ]]; then
            sed -n -e '/long_with_value="/,/"/p' "$file" | grep -qE -- "(^|[ \"])$name([ \"]|\$)" ||
                return 1
        fi
        ;;
    zsh)
        if [[ $name == -- ]]; then
            grep -qE -- "^_arguments .*-S" "$file" || return 1 # -S: "--" ends the options
        elif [[ $takes == value && $name == --* ]]; then
            grep -qE -- "(^|['{,)*])$name=" "$file" || return 1
        else
            grep -qE -- "(^|['{,)*])$name([][,}=+]|')" "$file" || return 1
        fi
        ;;
    fish)
        [[ $name == -- ]] && return 0 # fish itself takes "--" for the end of the options
        local pattern
        if [[ $name == --* ]]; then
            pattern="^complete -c zendrel .*-l $long( |\$)"
        else
            pattern="^complete -c zendrel .*-s ${name#-}( |\$)"
        fi
        grep -qE -- "$pattern" "$file" || return 1
        if [[ $takes == value ]]; then
            grep -E -- "$pattern" "$file" | grep -qE -- ' -(r|x|a) ' || return 1
        fi
        ;;
    esac
}

# check SHELL FILE: every option read from the help, completed by FILE; prints what is missing.
check() {
    local shell=$1 file=$2 name takes missing=0
    while read -r name takes; do
        if ! listed "$shell" "$file" "$name" "$takes"; then
            echo "$shell: $(basename "$file") does not complete $name ($takes)"
            missing=1
        fi
    done <"$scratch/options.txt"
    return "$missing"
}

failed=0
for shell_file in bash:zendrel.bash zsh:_zendrel fish:zendrel.fish; do
    shell=${shell_file%%:*}
    file=$source_dir/completions/${shell_file#*:}
    check "$shell" "$file" || failed=1
done
[[ $failed -eq 0 ]] && echo "each completion file completes the $count options zendrel --help lists"

# The check must see an option that a file lacks: each file with one taken out.
# without SHELL FILE NAME OUT: FILE less the option NAME, in OUT.
for case in "bash zendrel.bash --why-loaded" "bash zendrel.bash --json" \
    "zsh _zendrel --cref" "zsh _zendrel --emit-object" \
    "fish zendrel.fish --crlf" "fish zendrel.fish --program-name"; do
    set -- $case
    grep -q -- "^$3 " "$scratch/options.txt" || continue
    out=$scratch/$2.less
    case $1 in
    bash)
        if [[ $3 == --json ]]; then
            # taken out of the long options with a value only
            sed -e '/long_with_value="/,/"/s/ --json / /' "$source_dir/completions/$2" >"$out"
        else
            sed -e "s/ $3 / /" "$source_dir/completions/$2" >"$out"
        fi
        ;;
    zsh) grep -vE -- "'[*]?$3(\\[|=)" "$source_dir/completions/$2" >"$out" ;;
    fish) grep -v -- "-l ${3#--} " "$source_dir/completions/$2" >"$out" ;;
    esac
    if cmp -s "$out" "$source_dir/completions/$2"; then
        echo "FAIL: could not take $3 out of $2 for the check's own test"
        failed=1
    elif check "$1" "$out" >/dev/null; then
        echo "FAIL: the check passes $2 without $3"
        failed=1
    fi
done
exit "$failed"
