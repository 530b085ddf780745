#!/usr/bin/env bash
# Installs pelmo as a user would, with `make install` into a prefix and as a
# Debian package, and checks that the program, its console, their manual
# pages, the bash completion and the copyright and changelog land where they
# belong and work from there, that `make uninstall` takes everything away
# again and that lintian finds nothing to report on the package.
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

cleanup() {
  local socket
  for socket in "${consoles[@]}"; do tmux -S "$socket" kill-server 2>/dev/null; done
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
  tmux -S "$socket" send-keys -t console 'pelmo H' Enter
  for ((tries = 0; tries < 100; tries++)); do
    screen=$(tmux -S "$socket" capture-pane -p -t console 2>/dev/null)
    [[ $screen == *'Valid Combo Command Tails'* ]] && break
    sleep 0.05
  done
  [[ $screen == *'Valid Combo Command Tails'* ]] || { echo "no help shown:" "$screen"; return 1; }
  eval "$stop" || { echo "the stop command failed: $stop"; return 1; }
  ! tmux -S "$socket" has-session 2>/dev/null || { echo "the console still runs"; return 1; }
}

# The completion offers the command words after `pelmo`, in the case begun,
# and nothing after them.
completes_command_words() {
  local file=$1 words wanted got
  # shellcheck disable=SC2016
  got=$(bash --norc --noprofile -c '
    source "$1" || exit 1
    read -r -a spec <<<"$(complete -p pelmo)" || exit 1
    function=${spec[2]}
    shift
    while read -r words; do
      eval "COMP_WORDS=($words)"
      COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
      COMPREPLY=()
      "$function" pelmo "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
      echo "$words -> ${COMPREPLY[*]}"
    done' _ "$file" <<'CASES'
pelmo ''
pelmo A
pelmo b
pelmo 2
pelmo x
pelmo -
pelmo --v
pelmo B ''
CASES
  ) || { echo "$got"; return 1; }
  wanted="pelmo '' -> A B D E H V 2
pelmo A -> A
pelmo b -> b
pelmo 2 -> 2
pelmo x -> 
pelmo - -> -h --help --version
pelmo --v -> --version
pelmo B '' -> "
  [ "$got" = "$wanted" ] || { printf 'got:\n%s\nwanted:\n%s\n' "$got" "$wanted"; return 1; }
}

# bash-completion, asked for pelmo's completion, loads it from DATA-DIR.
bash_completion_finds_it() {
  local data=$1
  env -i HOME="$work/no-home" XDG_DATA_DIRS="$data" PATH=/usr/bin:/bin \
    bash --norc --noprofile -c '
      source /usr/share/bash-completion/bash_completion
      __load_completion pelmo && complete -p pelmo'
}

check_completion() {
  local data=$1
  check "the completion completes the command words" \
    completes_command_words "$data/bash-completion/completions/pelmo"
  if [ -f /usr/share/bash-completion/bash_completion ]; then
    check "bash-completion finds the completion" bash_completion_finds_it "$data"
  else
    skip "bash-completion finds the completion: bash-completion is not installed"
  fi
}

# The lines of the README's login section, the one for ~/.profile first.
login_lines() {
  sed -n '/^## The daily check at login/,/^## /p' "$source_dir/README.md" |
    awk '/^```/ { inside = !inside; next } inside'
}

# login_runs_pelmo FILE LINE: with Debian's ~/.profile and ~/.bashrc and LINE
# added to FILE of them, an interactive login shell runs pelmo: its first run
# makes the data file in the home directory.
login_runs_pelmo() {
  local file=$1 line=$2 output
  rm -f "$login_home/.profile" "$login_home/.bashrc" "$login_home/nextdate.dat"
  cp /etc/skel/.profile /etc/skel/.bashrc "$login_home/"
  printf '%s\n' "$line" >>"$login_home/$file"
  output=$(cd / && env -i HOME="$login_home" TERM=dumb bash -l -i -c true 2>&1 </dev/null)
  if [[ $output == *"not found"* ]] || [ ! -s "$login_home/nextdate.dat" ]; then
    echo "the login did not run pelmo:"
    echo "$output"
    return 1
  fi
}

check_login_lines() {
  local lines
  mapfile -t lines < <(login_lines)
  if [ ! -f /etc/skel/.profile ] || [ ! -f /etc/skel/.bashrc ]; then
    skip "the README's login lines: no Debian ~/.profile and ~/.bashrc in /etc/skel"
  elif PATH=/usr/local/bin:/usr/bin:/bin command -v pelmo >/dev/null; then
    skip "the README's login lines: another pelmo is on the PATH"
  elif [ ${#lines[@]} -ne 2 ]; then
    check "the README has a login line for ~/.profile and one for ~/.bashrc" false
  else
    check "the README's login line at the end of ~/.profile runs pelmo from ~/.local" \
      login_runs_pelmo .profile "${lines[0]}"
    check "the README's login line in ~/.bashrc runs pelmo from ~/.local" \
      login_runs_pelmo .bashrc "${lines[1]}"
  fi
}

uninstalls_everything() {
  make -C "$source_dir" uninstall RELEASE_BUILD="$build" || return 1
  if [ -e "$prefix" ]; then
    echo "left behind:"
    find "$prefix"
    return 1
  fi
}

# With make install, into ~/.local of a home that has no ~/.local yet.
login_home="$work/home-login"
mkdir "$login_home"
prefix="$login_home/.local"
check "make install into a prefix" make -C "$source_dir" install PREFIX="$prefix" RELEASE_BUILD="$build"
check "bin/pelmo is installed stripped" is_stripped "$prefix/bin/pelmo"
check "bin/pelmo-console is installed" is_executable "$prefix/bin/pelmo-console"
check "share/man/man1/pelmo.1 renders" renders_pelmo_manual "$prefix/share/man/man1" ""
check "share/man/man1/pelmo-console.1 renders" renders_console_manual "$prefix/share/man/man1" ""
check "share/doc/pelmo holds the copyright and the changelog" \
  has_docs "$prefix/share/doc/pelmo" changelog
check_completion "$prefix/share"
check "the installed pelmo runs" runs_silent_daily_check "$prefix/bin/pelmo"
check "the installed pelmo-console prints its usage" console_prints_usage "$prefix/bin"
check "the installed pelmo-console runs the pelmo beside it" console_runs_its_pelmo "$prefix/bin"
# Packaging stages its own install; make install's list must survive it.
packaging_keeps_manifest() {
  cp "$build/install_manifest.txt" "$work/manifest" || return 1
  "$source_dir/packaging/build-deb" "$build" "$work/package-early" >/dev/null || return 1
  cmp "$work/manifest" "$build/install_manifest.txt" || return 1
  [ ! -e "$build/install_manifest_Unspecified.txt" ] || { echo "a stray manifest is left"; return 1; }
}

check_login_lines
check "packaging leaves the list of what make install put in place" packaging_keeps_manifest
check "make uninstall leaves nothing behind" uninstalls_everything

# As a Debian package.
check "packaging/build-deb builds the Debian package" \
  "$source_dir/packaging/build-deb" "$build" "$work/package"
shopt -s nullglob
debs=("$work"/package/pelmo_*.deb)
shopt -u nullglob
deb=${debs[0]:-}

lists_files() {
  local listing path
  listing=$(dpkg-deb -c "$deb") || return 1
  for path in ./usr/bin/pelmo ./usr/bin/pelmo-console ./usr/share/man/man1/pelmo.1.gz \
    ./usr/share/man/man1/pelmo-console.1.gz ./usr/share/bash-completion/completions/pelmo \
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

# Nothing at all: no error, warning or information tag. lintian takes
# seconds, so it reads the package while the checks after it run, and its
# report is read at the end.
lintian_pid=
start_lintian() {
  lintian --info "$deb" >"$work/lintian.out" 2>&1 &
  lintian_pid=$!
}
lintian_reports_nothing() {
  wait "$lintian_pid" || { cat "$work/lintian.out"; return 1; }
  if grep -E '^[EWIX]: ' "$work/lintian.out"; then return 1; fi
}

if [ -n "$deb" ]; then
  command -v lintian >/dev/null && start_lintian
  check "the package holds the program, the console, the manual pages, the completion and docs" \
    lists_files
  check "the package's control fields" has_control_fields
  root="$work/root"
  check "dpkg-deb -x unpacks the package" dpkg-deb -x "$deb" "$root"
  check "the unpacked pelmo is stripped" is_stripped "$root/usr/bin/pelmo"
  check "the unpacked pelmo runs" runs_silent_daily_check "$root/usr/bin/pelmo"
  check "the unpacked pelmo-console runs the pelmo beside it" console_runs_its_pelmo "$root/usr/bin"
  check "the unpacked manual page of pelmo renders" renders_pelmo_manual "$root/usr/share/man/man1" .gz
  check "the unpacked manual page of pelmo-console renders" \
    renders_console_manual "$root/usr/share/man/man1" .gz
  check "the unpacked copyright and changelog" has_docs "$root/usr/share/doc/pelmo" changelog.gz
  check_completion "$root/usr/share"
  if [ -n "$lintian_pid" ]; then
    check "lintian reports nothing on the package" lintian_reports_nothing
  else
    skip "lintian: not installed"
  fi
fi

# For real, with dpkg, only where this machine is ours to change.
installs_for_real() {
  local path
  dpkg -i "$deb" || return 1
  installed_package=true
  is_executable /usr/bin/pelmo && is_executable /usr/bin/pelmo-console || return 1
  [ "$(command -v pelmo)" = /usr/bin/pelmo ] ||
    { echo "pelmo on the PATH is $(command -v pelmo)"; return 1; }
  runs_silent_daily_check pelmo || return 1
  for path in /usr/share/man/man1/pelmo.1.gz /usr/share/man/man1/pelmo-console.1.gz \
    /usr/share/bash-completion/completions/pelmo /usr/share/doc/pelmo/copyright; do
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
  check "dpkg -r removes it again" removes_for_real
fi

report install
