# bash completion for zendrel, the SIC/XE linking loader.             -*- shell-script -*-
#
# Installed as share/bash-completion/completions/zendrel, where bash-completion loads it on the
# first <TAB> after "zendrel"; or read it from ~/.bashrc with "source zendrel.bash". It completes
# the options (each long option that takes a value also as --option=VALUE), the values that have
# a known set (--color=always/auto/never), file names after the options that take a file, folders
# after -L, nothing after those that take an address, a name or a number, and the object files
# (*.obj) as inputs, or any file after "@".

_zendrel() {
    local cur prev words cword split=false
    if declare -F _init_completion >/dev/null 2>&1; then
        # -s: "--option=VALUE" comes as prev=--option, cur=VALUE.
        _init_completion -s || return
    else
        # Without bash-completion: bash's words are split at "=" too; the pieces of this one are
        # joined again, and "--option=VALUE" taken apart as bash-completion does.
        words=("${COMP_WORDS[@]}")
        cword=$COMP_CWORD
        cur=${COMP_WORDS[cword]}
        while [[ $cword -gt 1 && ($cur == =* || ${COMP_WORDS[cword - 1]} == =) ]]; do
            cword=$((cword - 1))
            cur=${COMP_WORDS[cword]}$cur
        done
        prev=${COMP_WORDS[cword - 1]:-}
        if [[ $cur == --?*=* ]]; then
            prev=${cur%%=*}
            cur=${cur#*=}
            split=true
        fi
    fi

    # Every option, and those of them that take a value.
    local options="-a -A -o --output -l --library -L --library-path -c --commands --relocations
        --why-loaded --trace-symbol --cref --emit-object --emit-relocatable --json --program-name
        --crlf --run --max-steps --input-device --output-device --trace --disassemble -q --quiet
        -w --no-warnings --fatal-warnings --color -h --help --version --"
    local long_with_value="--output --library --library-path --commands --trace-symbol
        --emit-object --emit-relocatable --json --program-name --max-steps --input-device
        --output-device --trace --color"

    # The words before this one: after "--" every word is an input file.
    local i
    for ((i = 1; i < cword; i++)); do
        if [[ ${words[i]} == -- ]]; then
            _zendrel_inputs
            return
        fi
    done

    case $prev in
    -o | --output | -c | --commands | --emit-object | --emit-relocatable | --json | --trace)
        _zendrel_files
        return
        ;;
    -l | --library)
        _zendrel_files obj
        return
        ;;
    -L | --library-path)
        _zendrel_files -d
        return
        ;;
    --input-device | --output-device)
        # XX=FILE: the device number (two hexadecimal digits), then a file.
        if [[ $cur == *=* ]]; then
            cur=${cur#*=}
            _zendrel_files
        fi
        return
        ;;
    --color)
        if [[ $split == true ]]; then
            local when
            COMPREPLY=()
            for when in $(compgen -W "always auto never" -- "$cur"); do
                COMPREPLY+=("$when")
            done
            return
        fi
        ;; # bare --color: the next word is an input
    -a | -A | --trace-symbol | --program-name | --max-steps)
        return # an address, a name or a number
        ;;
    esac
    [[ $split == true ]] && return # --option=VALUE of an option with no known values

    # A response file, @FILE: bash takes "@" for a word of its own (COMP_WORDBREAKS holds it).
    if [[ $COMP_WORDBREAKS == *@* && ($cur == @ || $prev == @) ]]; then
        [[ $cur == @ ]] && cur=""
        _zendrel_files
        return
    fi
    case $cur in
    @*)
        # The same where COMP_WORDBREAKS lacks "@".
        local file
        COMPREPLY=()
        while IFS= read -r file; do
            COMPREPLY+=("@$file")
        done < <(compgen -f -- "${cur#@}")
        ;;
    -*)
        local option
        COMPREPLY=()
        for option in $(compgen -W "$options" -- "$cur"); do
            COMPREPLY+=("$option")
        done
        # The --option= form of a long option that takes a value, once the prefix names it alone.
        if [[ ${#COMPREPLY[@]} -eq 1 ]]; then
            for option in $long_with_value; do
                [[ $option == "${COMPREPLY[0]}" ]] && COMPREPLY+=("$option=")
            done
        fi
        [[ ${#COMPREPLY[@]} -eq 2 && ${COMPREPLY[1]} == *= ]] && compopt -o nospace 2>/dev/null
        ;;
    *)
        _zendrel_inputs
        ;;
    esac
}

# The inputs: object files (*.obj, any case) and folders.
_zendrel_inputs() {
    _zendrel_files obj
}

# _zendrel_files [obj | -d]: files (or only those ending in .obj, and folders) or folders.
_zendrel_files() {
    if declare -F _filedir >/dev/null 2>&1; then
        _filedir "$@"
        return
    fi
    local name
    COMPREPLY=()
    compopt -o filenames 2>/dev/null
    if [[ ${1:-} == -d ]]; then
        while IFS= read -r name; do COMPREPLY+=("$name"); done < <(compgen -d -- "$cur")
        return
    fi
    while IFS= read -r name; do
        if [[ -z ${1:-} || -d $name || $name == *.[oO][bB][jJ] ]]; then
            COMPREPLY+=("$name")
        fi
    done < <(compgen -f -- "$cur")
}

complete -F _zendrel zendrel
