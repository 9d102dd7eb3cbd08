# zsh -f zsh_candidates.zsh FOLDER LINE...: prints what zsh offers at a <TAB> after each LINE,
# with FOLDER on $fpath, in an interactive zsh in a pseudo-terminal: each candidate compadd is
# given, one a line, sorted, the part of the word before it (IPREFIX) included.
folder=$1
shift
zmodload zsh/zpty
setup=$(mktemp)
cat >$setup <<SETUP
PROMPT= RPROMPT=
fpath=($folder \$fpath)
# -D: no dump file (a dump is written beside its name and renamed over it, which would replace
# a device given as its name).
autoload -Uz compinit && compinit -u -D
zstyle ':completion:*' list-grouped false
zstyle ':completion:*' insert-tab false
bindkey '^I' complete-word
bindkey '^M' undefined
bindkey '^J' undefined
# Every candidate added is printed, marked, instead of being listed.
compadd() {
  if [[ \${@[1,(i)(-|--)]} == *-(O|A|D)\ * ]]; then
    builtin compadd "\$@"
    return
  fi
  local -a hits
  local -A fixes
  builtin compadd -A hits "\$@"
  zparseopts -E -A fixes P: p: s:
  local hit
  for hit in \$hits; do
    print -r -- $'\\n'"<CANDIDATE>\$IPREFIX\${fixes[-P]}\${fixes[-p]}\$hit\${fixes[-s]}"
  done
  builtin compadd "\$@"
}
_zendrel_test_end() { print -r -- '<END>'; exit }
comppostfuncs=(_zendrel_test_end)
SETUP
for line in "$@"; do
  zpty z zsh -f -i
  zpty -w z "source $setup"
  zpty -w -n z "$line"$'\t'
  output=""
  while zpty -r z chunk; do
    output+=$chunk
    [[ $output == *'<END>'* ]] && break
  done
  zpty -d z
  print -r -- ${(F)${(M)${(f)output//$'\r'/}:#'<CANDIDATE>'*}#'<CANDIDATE>'} | sort -u
done
rm -f $setup
