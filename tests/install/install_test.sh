#!/usr/bin/env bash
# Installs pelmo as a user would, with `make install` into two prefixes and
# as a Debian package, and checks that the program, its console, their
# manual pages, the bash, zsh and fish completions and the copyright and
# changelog land where they belong and work from there, that the README's
# login lines run pelmo once per login in bash, zsh and fish, that
# `make uninstall` takes each prefix's files away again and nothing else,
# and that lintian finds nothing to report on the package.
#   install_test.sh RELEASE-BUILD-DIRECTORY
# The directory is the one `make release` builds (`make install` uses it).
# The package is installed for real with dpkg only as root under CI, and
# removed again afterwards; elsewhere it is only unpacked.
set -uo pipefail

build=$(readlink -f "${1:?usage: install_test.sh RELEASE-BUILD-DIRECTORY}")
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/pelmo-install-XXXXXX")
# The tmux servers of the consoles started here keep their sockets in it too.
export TMUX_TMPDIR=$work
version=$(sed -n 's/^Version: //p' "$build/debian-control")
consoles=()
installed_package=false
lintian_pid=

cleanup() {
  local socket
  for socket in "${consoles[@]}"; do tmux -S "$socket" kill-server 2>/dev/null; done
  [ -z "$lintian_pid" ] || kill "$lintian_pid" 2>/dev/null
  if $installed_package; then dpkg -r pelmo >/dev/null 2>&1; fi
  rm -rf "$work"
}
trap cleanup EXIT
. "$(dirname "$0")/checks.sh"


# A home directory whose data file has nothing due (both dates in 2099), so
# that a run is silent and a command word is obeyed.
make_home() {
  mkdir -p "$1"
  printf '\014\037\307\014\037\307' >"$1/nextdate.dat"
}

is_executable() {
  if [ ! -f "$1" ] || [ ! -x "$1" ]; then
    echo "$1 is not an executable file"
    return 1
  fi
}

# Neither symbols, debugging information nor the compiler's notes.
is_stripped() {
  local sections
  is_executable "$1" || return 1
  sections=$(readelf -S -W "$1") || return 1
  if grep -E '\.(symtab|debug_[a-z]+|comment) ' <<<"$sections"; then
    echo "$1 is not stripped"
    return 1
  fi
}

# renders_manual PAGE SECTION...: the page renders without warnings and has
# each of the sections.
renders_manual() {
  local page=$1 text section
  shift
  [ -f "$page" ] || { echo "no manual page at $page"; return 1; }
  text=$(MANWIDTH=80 man --warnings -l "$page" 2>"$work/man.err") || return 1
  if [ -s "$work/man.err" ]; then
    cat "$work/man.err"
    return 1
  fi
  for section in "$@"; do
    grep -qx "$section" <<<"$text" || { echo "section $section missing"; return 1; }
  done
}

renders_pelmo_manual() {
  renders_manual "$1/pelmo.1$2" NAME SYNOPSIS DESCRIPTION COMMANDS "LINE EDITING" ENVIRONMENT \
    FILES TERMINALS "EXIT STATUS" "SEE ALSO" || return 1
  man -l "$1/pelmo.1$2" 2>/dev/null | grep -q 'nextdate.dat' ||
    { echo "the data file is not named"; return 1; }
}

renders_console_manual() {
  renders_manual "$1/pelmo-console.1$2" NAME SYNOPSIS DESCRIPTION OPTIONS ENVIRONMENT \
    "EXIT STATUS" "SEE ALSO"
}

# The manual page shows the README's login lines as they are.
shows_login_lines() {
  local text line
  text=$(MANWIDTH=250 man -l "$1/pelmo.1$2" 2>/dev/null) || return 1
  for line in "${login_lines[@]}"; do
    grep -qF -- "$line" <<<"$text" || { echo "not in the manual: $line"; return 1; }
  done
}

# The copyright in the machine-readable format and a changelog that dpkg
# reads, its latest entry this version.
has_docs() {
  local doc=$1 changelog=$2 latest
  [ -f "$doc/copyright" ] || { echo "no $doc/copyright"; return 1; }
  head -1 "$doc/copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/' ||
    { echo "copyright is not machine-readable:"; head -3 "$doc/copyright"; return 1; }
  grep -qx 'Copyright: 2026 the pelmo developers' "$doc/copyright" &&
    grep -qx 'License: Expat' "$doc/copyright" &&
    grep -q 'Permission is hereby granted, free of charge' "$doc/copyright" ||
    { echo "copyright lacks the holder or the licence:"; cat "$doc/copyright"; return 1; }
  [ -f "$doc/$changelog" ] || { echo "no $doc/$changelog"; return 1; }
  zcat -f "$doc/$changelog" >"$work/changelog"
  latest=$(dpkg-parsechangelog -l "$work/changelog" -S Version) || return 1
  [ "$latest" = "$version" ] || { echo "changelog's latest version is $latest, not $version"; return 1; }
}

# Without a terminal the run is the daily check; nothing is due, so it ends
# at once, silent and with status 0.
runs_silent_daily_check() {
  local pelmo=$1 home="$work/home-run" output status
  make_home "$home"
  output=$(cd "$home" && env -i HOME="$home" PATH=/usr/bin:/bin "$pelmo" </dev/null)
  status=$?
  [ "$status" -eq 0 ] || { echo "$pelmo ended with status $status"; return 1; }
  [ -z "$output" ] || { echo "unexpected output: $output"; return 1; }
}

console_prints_usage() {
  local output
  output=$("$1/pelmo-console" --help) || { echo "--help ended with status $?"; return 1; }
  [[ $output == 'Usage: pelmo-console [DIRECTORY]'* ]] || { echo "$output"; return 1; }
}

# The console, started without a terminal, runs detached and says how to
# attach to it and stop it; `pelmo H` typed in it must show the help of the
# pelmo beside the console, read in $HOME; the stop command must end it.
console_runs_its_pelmo() {
  local bin=$1 home="$work/home-console" attach stop words socket screen tries
  make_home "$home"
  (cd / && env -u TMUX HOME="$home" PATH=/usr/bin:/bin "$bin/pelmo-console" \
    </dev/null >/dev/null 2>"$work/console.err") || { cat "$work/console.err"; return 1; }
  attach=$(sed -n 's/^Attach to it with: *//p' "$work/console.err")
  stop=$(sed -n 's/^Stop it with: *//p' "$work/console.err")
  eval "words=($stop)"
  socket=${words[2]:-}
  [ "${words[0]:-}" = tmux ] && [ "${words[1]:-}" = -S ] && [ -S "$socket" ] ||
    { echo "no stop command naming a socket:"; cat "$work/console.err"; return 1; }
  consoles+=("$socket")
  [ "$attach" = "${stop% kill-server} attach-session -t console" ] ||
    { echo "no attach command for the same socket:"; cat "$work/console.err"; return 1; }
  for ((tries = 0; tries < 100; tries++)); do
    screen=$(tmux -S "$socket" capture-pane -p -t console 2>/dev/null)
    [[ $screen == *'C:\>'* ]] && break
    sleep 0.05
  done
  [[ $screen == *'C:\>'* ]] || { echo "no prompt C:\>:" "$screen"; return 1; }
  tmux -S "$socket" send-keys -t console 'pelmo H' Enter
  for ((tries = 0; tries < 100; tries++)); do
    screen=$(tmux -S "$socket" capture-pane -p -t console 2>/dev/null)
    [[ $screen == *'Valid Combo Command Tails'* ]] && break
    sleep 0.05
  done
  [[ $screen == *'Valid Combo Command Tails'* ]] || { echo "no help shown:" "$screen"; return 1; }
  eval "$stop" || { echo "the stop command failed: $stop"; return 1; }
  ! tmux -S "$socket" has-session 2>/dev/null || { echo "the console still runs"; return 1; }
  # The console's shell removes the socket file as it ends.
  for ((tries = 0; tries < 100; tries++)); do
    [ -e "$socket" ] || return 0
    sleep 0.02
  done
  echo "the socket file $socket is left behind"
  return 1
}

# The cases of the completions: the words after `pelmo`, in the case begun,
# and nothing after them. Each shell's answers are sorted.
completion_cases="pelmo ''
pelmo A
pelmo b
pelmo 2
pelmo q
pelmo -
pelmo --v
pelmo B ''"
completion_wanted="pelmo '' -> 2 A B D E H V
pelmo A -> A
pelmo b -> b
pelmo 2 -> 2
pelmo q -> 
pelmo - -> --help --version -h
pelmo --v -> --version
pelmo B '' -> "

same_completions() {
  [ "$1" = "$completion_wanted" ] ||
    { printf 'got:\n%s\nwanted:\n%s\n' "$1" "$completion_wanted"; return 1; }
}

bash_completes_command_words() {
  local got
  # shellcheck disable=SC2016
  got=$(bash --norc --noprofile -c '
    source "$1" || exit 1
    read -r -a spec <<<"$(complete -p pelmo)" || exit 1
    function=${spec[2]}
    while read -r words; do
      eval "COMP_WORDS=($words)"
      COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
      COMPREPLY=()
      "$function" pelmo "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
      echo "$words -> $(printf "%s\n" "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd " ")"
    done' _ "$1" <<<"$completion_cases") || { echo "$got"; return 1; }
  same_completions "$got"
}

# zsh's completion system is only at work while a line is edited, so its
# _describe, which offers the words that begin with what is typed, is
# stood in for.
zsh_completes_command_words() {
  local got
  # shellcheck disable=SC2016
  got=$(zsh -f -c '
    fpath=($1 $fpath)
    autoload -Uz _pelmo
    _describe() {
      local spec
      for spec in "${(@P)4}"; do
        [[ ${spec%%:*} == $PREFIX* ]] && print -r -- "${spec%%:*}"
      done
    }
    while read -r line; do
      eval "words=($line)"
      CURRENT=$#words
      PREFIX=$words[CURRENT]
      print -r -- "$line -> ${(j: :)${(fo)"$(_pelmo)"}}"
    done' _ "$1" <<<"$completion_cases") || { echo "$got"; return 1; }
  same_completions "$got"
}

# fish_completes_command_words BIN HOME [DATA-DIRS]: fish, with the pelmo of
# BIN on its PATH, completes the command words from the completion it finds
# itself.
fish_completes_command_words() {
  local bin=$1 home=$2 data=${3-} line lines=() got
  while read -r line; do
    eval "words=($line)"
    lines+=("$line" "${words[*]}")
  done <<<"$completion_cases"
  # shellcheck disable=SC2016
  got=$(env -i HOME="$home" TERM=dumb PATH="$bin:/usr/bin:/bin" ${data:+XDG_DATA_DIRS="$data"} \
    fish -c 'for i in (seq 1 2 (count $argv))
        set -l found (complete -C -- $argv[(math $i + 1)] | cut -f1 | LC_ALL=C sort)
        echo "$argv[$i] -> $found"
      end' "${lines[@]}") || { echo "$got"; return 1; }
  same_completions "$got"
}

# bash-completion, asked for pelmo's completion, loads it; HOME and
# XDG_DATA_DIRS as given.
bash_completion_finds_it() {
  env -i HOME="$1" ${2:+XDG_DATA_DIRS="$2"} PATH=/usr/bin:/bin \
    bash --norc --noprofile -c '
      source /usr/share/bash-completion/bash_completion
      __load_completion pelmo && complete -p pelmo'
}

# zsh_finds_it FILE [FOLDER]: compinit takes _pelmo for pelmo from FILE,
# with the fpath zsh has or, given FOLDER, with FOLDER and compinit's own
# folder alone (it reads every file on the fpath, which takes a while).
zsh_finds_it() {
  # shellcheck disable=SC2016
  env -i HOME="$work/no-home" PATH=/usr/bin:/bin zsh -f -c '
    [ -z "$2" ] || fpath=($2 ${(M)fpath:#*/Completion})
    autoload -Uz compinit && compinit -D -u
    [[ $_comps[pelmo] == _pelmo ]] || { print "compinit took no completion for pelmo"; exit 1; }
    found=(${^fpath}/_pelmo(N))
    (( $found[(Ie)$1] )) || { print -l "not on the fpath:" $fpath; exit 1; }' \
    _ "$1" "${2-}"
}

# check_completions SHARE BIN HOME [DATA-DIRS]: each shell finds its
# completion in SHARE, the share folder of an install whose programs are in
# BIN: bash-completion and fish in HOME's ~/.local/share or, given DATA-DIRS,
# through XDG_DATA_DIRS; zsh with the folder ahead on its fpath, as the
# README has it for ~/.local.
check_completions() {
  local share=$1 bin=$2 home=$3 data=${4-} zsh_folder=$1/zsh/site-functions
  [ -z "$data" ] || zsh_folder=$1/zsh/vendor-completions
  check "bash-completion finds the completion in $share" bash_completion_finds_it "$home" "$data"
  check "zsh finds the completion in $zsh_folder" zsh_finds_it "$zsh_folder/_pelmo" "$zsh_folder"
  check "fish finds the completion in $share and completes the command words" \
    fish_completes_command_words "$bin" "$home" "$data"
}

# The README's login lines: the one for bash and zsh, then the one for fish.
login_lines() {
  sed -n '/^## The daily check at login/,/^## /p' "$source_dir/README.md" |
    awk '/^```/ { inside = !inside; next } inside'
}

# A home whose data file holds an alarm for today: each run of pelmo writes
# its text, so the output of a login tells how many times it ran. Debian's
# ~/.profile and ~/.bashrc; the sh line at the end of them and of ~/.zprofile
# and ~/.zshrc, the fish line at the end of fish's config.
make_login_home() {
  local month day year file
  read -r month day year < <(date '+%-m %-d %Y')
  mkdir -p "$login_home/.config/fish"
  # shellcheck disable=SC2059
  printf "$(printf '\\%03o' 12 31 199 12 31 199 "$month" "$day" $((year - 1900)))\n\rParty today\n\r" \
    >"$login_home/nextdate.dat"
  cp /etc/skel/.profile /etc/skel/.bashrc "$login_home/"
  for file in .profile .bashrc .zprofile .zshrc; do
    printf '%s\n' "${login_lines[0]}" >>"$login_home/$file"
  done
  printf '%s\n' "${login_lines[1]}" >>"$login_home/.config/fish/config.fish"
}

# as_login PATH SHELL ARGUMENT...: the shell started in / with nothing but
# HOME, TERM and PATH, as a login would start it, its output kept in
# $work/login.out.
as_login() {
  local path=$1
  shift
  (cd / && env -i HOME="$login_home" TERM=dumb PATH="$path" "$@" >"$work/login.out" 2>&1 </dev/null)
}

runs_once() {
  local runs
  runs=$(grep -c 'Party today' "$work/login.out")
  [ "$runs" -eq 1 ] || { echo "pelmo ran $runs times:"; cat "$work/login.out"; return 1; }
}

# A bash login reads ~/.profile and through it ~/.bashrc, while ~/.local/bin
# is not on the PATH yet; a terminal window's bash reads ~/.bashrc alone.
# Neither runs pelmo a second time in the shells started from it.
bash_runs_pelmo_once() {
  as_login /usr/bin:/bin bash -l -i -c 'bash -i -c true; bash -l -i -c true' && runs_once || return 1
  as_login "$login_home/.local/bin:/usr/bin:/bin" bash -i -c 'bash -i -c true' && runs_once
}

zsh_runs_pelmo_once() {
  as_login "$login_home/.local/bin:/usr/bin:/bin" zsh -l -i -c 'zsh -i -c true' && runs_once || return 1
  as_login "$login_home/.local/bin:/usr/bin:/bin" zsh -i -c true && runs_once
}

fish_runs_pelmo_once() {
  as_login "$login_home/.local/bin:/usr/bin:/bin" fish -l -i -c 'fish -i -c true' && runs_once
}

# The pelmo that a login of each shell finds on its PATH (the system's
# profile may put /usr/local/bin there), if any.
pelmo_on_login_path() {
  local shell
  for shell in bash zsh fish; do
    as_login "$login_home/.local/bin:/usr/bin:/bin" "$shell" -l -c 'command -v pelmo' &&
      grep -m1 . "$work/login.out" && return
  done
  return 0
}

# Once pelmo is gone, every login is as quiet as it would be without it.
logins_are_quiet() {
  local shell
  for shell in bash zsh fish; do
    as_login "$login_home/.local/bin:/usr/bin:/bin" "$shell" -l -i -c true || return 1
    if grep -E 'pelmo|Party' "$work/login.out"; then return 1; fi
  done
}

check_login_lines() {
  if [ ! -f /etc/skel/.profile ] || [ ! -f /etc/skel/.bashrc ]; then
    skip "the README's login lines: no Debian ~/.profile and ~/.bashrc in /etc/skel"
  elif PATH=/usr/bin:/bin command -v pelmo >/dev/null; then
    skip "the README's login lines: a pelmo is installed in /usr/bin"
  else
    check "the README's login line runs pelmo once in a bash login and in a terminal window" \
      bash_runs_pelmo_once
    check "the README's login line runs pelmo once in a zsh login" zsh_runs_pelmo_once
    check "the README's fish line runs pelmo once in a fish login" fish_runs_pelmo_once
  fi
}

# tree FOLDER: every path below it, with its type.
tree() { (cd "$1" && find . -mindepth 1 -printf '%y %p\n' | LC_ALL=C sort); }

# make uninstall of PREFIX, from no build folder at all, its output kept in
# $work/uninstall.out.
uninstall() {
  make -C "$source_dir" -s uninstall PREFIX="$1" RELEASE_BUILD="$work/no-build" \
    LOGIN_HOME="$login_home" >"$work/uninstall.out" 2>&1 || { cat "$work/uninstall.out"; return 1; }
}

# The home keeps what it held but ~/.local, which the install made.
uninstalls_local() {
  local before
  before=$(tree "$login_home" | grep -v ' \./\.local')
  uninstall "$prefix" || return 1
  [ ! -e "$prefix" ] || { echo "left behind:"; find "$prefix"; return 1; }
  [ "$(tree "$login_home")" = "$before" ] || { echo "the home changed:"; tree "$login_home"; return 1; }
}

# It says that the login line stays, and where.
names_login_files() {
  local file
  cat "$work/uninstall.out"
  grep -q 'delete the line that names PELMO_CHECKED' "$work/uninstall.out" || return 1
  for file in .profile .bashrc .zprofile .zshrc .config/fish/config.fish; do
    grep -q "^ *$login_home/$file:[0-9]*:" "$work/uninstall.out" || { echo "$file not named"; return 1; }
  done
}

install_twice() {
  make -C "$source_dir" -s install PREFIX="$other" RELEASE_BUILD="$build" &&
    make -C "$source_dir" -s install PREFIX="$other" RELEASE_BUILD="$build"
}

# Only the folders that were there before the first install.
uninstalls_other() {
  uninstall "$other" || return 1
  [ "$(tree "$other")" = "$other_before" ] || { echo "left:"; tree "$other"; return 1; }
}

nothing_to_uninstall() {
  ! uninstall "$other" && grep -q 'nothing that make install put in' "$work/uninstall.out"
}

# Two prefixes from one clone: the ~/.local of a home that has none yet, and
# one whose bin and share/man are there already, installed into twice.
login_home="$work/home-login"
prefix="$login_home/.local"
other="$work/usr-local"
mkdir -p "$login_home" "$other/bin" "$other/share/man"
other_before=$(tree "$other")

# The package first, so that lintian, the slowest check, runs meanwhile.
check "packaging/build-deb builds the Debian package" \
  "$source_dir/packaging/build-deb" "$build" "$work/package"
shopt -s nullglob
debs=("$work"/package/pelmo_*.deb)
shopt -u nullglob
deb=${debs[0]:-}
if [ -n "$deb" ] && command -v lintian >/dev/null; then
  lintian --info "$deb" >"$work/lintian.out" 2>&1 &
  lintian_pid=$!
fi

check "make install into ~/.local" make -C "$source_dir" install PREFIX="$prefix" RELEASE_BUILD="$build"
check "make install into a second prefix, twice" install_twice
check "bin/pelmo is installed stripped" is_stripped "$prefix/bin/pelmo"
check "bin/pelmo-console is installed" is_executable "$prefix/bin/pelmo-console"
check "share/man/man1/pelmo.1 renders" renders_pelmo_manual "$prefix/share/man/man1" ""
check "share/man/man1/pelmo-console.1 renders" renders_console_manual "$prefix/share/man/man1" ""
check "share/doc/pelmo holds the copyright and the changelog" \
  has_docs "$prefix/share/doc/pelmo" changelog
check "the bash completion completes the command words" \
  bash_completes_command_words "$prefix/share/bash-completion/completions/pelmo"
check "the zsh completion completes the command words" \
  zsh_completes_command_words "$prefix/share/zsh/site-functions"
check_completions "$prefix/share" "$prefix/bin" "$login_home"
check "the installed pelmo runs" runs_silent_daily_check "$prefix/bin/pelmo"
check "the installed pelmo-console prints its usage" console_prints_usage "$prefix/bin"
check "the installed pelmo-console runs the pelmo beside it" console_runs_its_pelmo "$prefix/bin"

mapfile -t login_lines < <(login_lines)
if [ ${#login_lines[@]} -ne 2 ]; then
  check "the README has a login line for bash and zsh and one for fish" false
else
  check "share/man/man1/pelmo.1 shows the README's login lines" shows_login_lines "$prefix/share/man/man1" ""
  make_login_home
  check_login_lines
fi

other_installed=$(tree "$other")
check "make uninstall removes what make install put in ~/.local, and ~/.local" uninstalls_local
check "make uninstall says where the login lines stay" names_login_files
check "make uninstall leaves the second prefix as it was" test "$(tree "$other")" = "$other_installed"
elsewhere=$(pelmo_on_login_path)
if [ -n "$elsewhere" ]; then
  skip "after make uninstall a login is quiet: a login still finds $elsewhere"
else
  check "after make uninstall a login in bash, zsh and fish is quiet" logins_are_quiet
fi
check "make uninstall of the second prefix keeps the folders that were there" uninstalls_other
check "make uninstall again finds nothing to remove" nothing_to_uninstall

# As a Debian package.
lists_files() {
  local listing path
  listing=$(dpkg-deb -c "$deb") || return 1
  for path in ./usr/bin/pelmo ./usr/bin/pelmo-console ./usr/share/man/man1/pelmo.1.gz \
    ./usr/share/man/man1/pelmo-console.1.gz ./usr/share/bash-completion/completions/pelmo \
    ./usr/share/zsh/vendor-completions/_pelmo ./usr/share/fish/vendor_completions.d/pelmo.fish \
    ./usr/share/doc/pelmo/copyright ./usr/share/doc/pelmo/changelog.gz; do
    grep -q " $path\$" <<<"$listing" || { echo "$path missing from:" "$listing"; return 1; }
  done
}
has_control_fields() {
  local field expected value
  while read -r field expected; do
    value=$(dpkg-deb -f "$deb" "$field") || return 1
    [[ $value == *"$expected"* ]] || { echo "$field is '$value', wants '$expected'"; return 1; }
  done <<'FIELDS'
Package pelmo
Section utils
Recommends tmux
Suggests screen
Depends libc6
Maintainer <
Description console reminder
FIELDS
}

# Nothing at all: no error, warning or information tag.
lintian_reports_nothing() {
  local status=0
  wait "$lintian_pid" || status=$?
  lintian_pid=
  [ "$status" -eq 0 ] || { cat "$work/lintian.out"; return 1; }
  if grep -E '^[EWIX]: ' "$work/lintian.out"; then return 1; fi
}

if [ -n "$deb" ]; then
  check "the package holds the program, the console, the manual pages, the completions and docs" \
    lists_files
  check "the package's control fields" has_control_fields
  if [ -n "$lintian_pid" ]; then
    check "lintian reports nothing on the package" lintian_reports_nothing
  else
    skip "lintian: not installed"
  fi
  root="$work/root"
  check "dpkg-deb -x unpacks the package" dpkg-deb -x "$deb" "$root"
  check "the unpacked pelmo is stripped" is_stripped "$root/usr/bin/pelmo"
  check "the unpacked pelmo runs" runs_silent_daily_check "$root/usr/bin/pelmo"
  check "the unpacked pelmo-console runs the pelmo beside it" console_runs_its_pelmo "$root/usr/bin"
  check "the unpacked manual page of pelmo renders" renders_pelmo_manual "$root/usr/share/man/man1" .gz
  check "the unpacked manual page of pelmo-console renders" \
    renders_console_manual "$root/usr/share/man/man1" .gz
  check "the unpacked copyright and changelog" has_docs "$root/usr/share/doc/pelmo" changelog.gz
  check_completions "$root/usr/share" "$root/usr/bin" "$work/no-home" "$root/usr/share"
fi

# For real, with dpkg, only where this machine is ours to change.
installs_for_real() {
  local path
  dpkg -i "$deb" || return 1
  installed_package=true
  is_executable /usr/bin/pelmo && is_executable /usr/bin/pelmo-console || return 1
  [ "$(PATH=/usr/bin:/bin command -v pelmo)" = /usr/bin/pelmo ] ||
    { echo "pelmo on the PATH is $(PATH=/usr/bin:/bin command -v pelmo)"; return 1; }
  runs_silent_daily_check pelmo || return 1
  for path in /usr/share/man/man1/pelmo.1.gz /usr/share/man/man1/pelmo-console.1.gz \
    /usr/share/bash-completion/completions/pelmo /usr/share/zsh/vendor-completions/_pelmo \
    /usr/share/fish/vendor_completions.d/pelmo.fish /usr/share/doc/pelmo/copyright; do
    dpkg -L pelmo | grep -qx "$path" || { echo "dpkg -L lacks $path"; return 1; }
  done
}

removes_for_real() {
  local path
  dpkg -r pelmo || return 1
  installed_package=false
  while read -r path; do
    [ ! -e "$path" ] || { echo "$path left behind"; return 1; }
  done < <(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\./, "", $6); print $6 }')
}

if [ -z "$deb" ]; then
  skip "dpkg -i and dpkg -r: no package was built"
elif [ "$(id -u)" != 0 ] || [ -z "${CI:-}" ]; then
  skip "dpkg -i and dpkg -r: only as root under CI"
elif dpkg-query -W pelmo >/dev/null 2>&1 || [ -e /usr/bin/pelmo ]; then
  skip "dpkg -i and dpkg -r: a pelmo is already installed here"
else
  check "dpkg -i installs pelmo" installs_for_real
  if $installed_package; then
    check "bash-completion finds the completion in /usr/share" \
      bash_completion_finds_it "$work/no-home" /usr/share
    check "zsh finds the completion on its own fpath" zsh_finds_it /usr/share/zsh/vendor-completions/_pelmo
    check "fish finds the completion on its own path" fish_completes_command_words /usr/bin "$work/no-home"
  fi
  check "dpkg -r removes it again" removes_for_real
fi

report install
