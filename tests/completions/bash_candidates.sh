#!/usr/bin/env bash
# bash_candidates.sh MODE PREFIX LINE: prints what bash's completion of zendrel offers for LINE
# (the cursor at its end), one candidate a line. MODE bash-completion: the completion as
# bash-completion loads it from PREFIX/share (on XDG_DATA_DIRS); plain: PREFIX's file sourced alone.
# The words are split as readline splits them: at blanks, and around each character of
# COMP_WORDBREAKS among = @ :.
mode=$1
prefix=$2
line=$3
if [[ $mode == bash-completion ]]; then
    source /usr/share/bash-completion/bash_completion
    PATH=$prefix/bin:$PATH
    export XDG_DATA_DIRS=$prefix/share # where bash-completion 2.11 looks, after the user's own folder,
    export BASH_COMPLETION_USER_DIR=$prefix/no-user-folder # which is left out
    __load_completion zendrel || { echo "bash-completion found no completion for zendrel" >&2; exit 1; }
else
    source "$prefix/share/bash-completion/completions/zendrel"
fi
breaks=""
for c in = @ :; do
    [[ $COMP_WORDBREAKS == *"$c"* ]] && breaks+=$c
done
COMP_LINE=$line
COMP_POINT=${#line}
COMP_WORDS=()
word="" kind=""
for ((i = 0; i < ${#line}; i++)); do
    c=${line:i:1}
    if [[ $c == ' ' ]]; then
        [[ -n $word ]] && COMP_WORDS+=("$word")
        word="" kind=""
    elif [[ $breaks == *"$c"* ]]; then
        [[ -n $word && $kind != break ]] && { COMP_WORDS+=("$word"); word=""; }
        word+=$c kind=break
    else
        [[ -n $word && $kind == break ]] && { COMP_WORDS+=("$word"); word=""; }
        word+=$c kind=word
    fi
done
COMP_WORDS+=("$word")
COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
COMPREPLY=()
function=$(complete -p zendrel | sed -n -e 's/.*-F \([^ ]*\) .*/\1/p')
"$function" zendrel "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
[[ ${#COMPREPLY[@]} -eq 0 ]] || printf '%s\n' "${COMPREPLY[@]}"
