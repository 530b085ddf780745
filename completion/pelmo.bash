# bash completion for pelmo: the command word after the program's name, or
# -h, --help and --version. The letters work in either case, so a word begun in
# lower case is completed in lower case.
_pelmo() {
  local current=${COMP_WORDS[COMP_CWORD]}
  COMPREPLY=()
  [ "$COMP_CWORD" -eq 1 ] || return 0
  local words="A B D E H V 2"
  case $current in
    -*) words="-h --help --version" ;;
    [a-z]*) words="a b d e h v 2" ;;
  esac
  mapfile -t COMPREPLY < <(compgen -W "$words" -- "$current")
}
complete -F _pelmo pelmo
