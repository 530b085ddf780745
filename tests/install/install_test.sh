#!/usr/bin/env bash
# Installs pelmo as a user would, with `cmake --install` into a prefix and as
# a Debian package, and checks that the program, its console and its manual
# page land where they belong and work from there.
#   install_test.sh BUILD-DIRECTORY
# The package is installed for real with dpkg only as root under CI, and
# removed again afterwards; elsewhere it is only unpacked.
set -uo pipefail

build=$(readlink -f "${1:?usage: install_test.sh BUILD-DIRECTORY}")
work=$(mktemp -d "${TMPDIR:-/tmp}/pelmo-install-XXXXXX")
# The tmux servers of the consoles started here keep their sockets in it too.
export TMUX_TMPDIR=$work
passed=0
failed=0
skipped=0
consoles=()
installed_package=false

cleanup() {
  local socket
  for socket in "${consoles[@]}"; do tmux -L "$socket" kill-server 2>/dev/null; done
  if $installed_package; then dpkg -r pelmo >/dev/null 2>&1; fi
  rm -rf "$work"
}
trap cleanup EXIT

# check NAME COMMAND...: one check, its output shown only when it fails.
check() {
  local name=$1
  shift
  if "$@" >"$work/check.log" 2>&1; then
    passed=$((passed + 1))
    echo "ok: $name"
  else
    failed=$((failed + 1))
    echo "FAILED: $name"
    sed 's/^/    /' "$work/check.log"
  fi
}

skip() {
  skipped=$((skipped + 1))
  echo "skipped: $1"
}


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

# The page renders without warnings and has every section a reader looks for.
renders_manual() {
  local page=$1 text section
  [ -f "$page" ] || { echo "no manual page at $page"; return 1; }
  text=$(MANWIDTH=80 man --warnings -l "$page" 2>"$work/man.err") || return 1
  if [ -s "$work/man.err" ]; then
    cat "$work/man.err"
    return 1
  fi
  for section in NAME SYNOPSIS DESCRIPTION COMMANDS FILES TERMINALS "EXIT STATUS" "SEE ALSO"; do
    grep -qx "$section" <<<"$text" || { echo "section $section missing"; return 1; }
  done
  grep -q 'nextdate.dat' <<<"$text" || { echo "the data file is not named"; return 1; }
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

# The console, started without a terminal, runs detached; `pelmo H` typed in
# it must show the help of the pelmo beside the console, read in $HOME.
console_runs_its_pelmo() {
  local bin=$1 home="$work/home-console" socket screen tries
  make_home "$home"
  (cd / && env -u TMUX HOME="$home" PATH=/usr/bin:/bin "$bin/pelmo-console" \
    </dev/null >/dev/null 2>"$work/console.err") || { cat "$work/console.err"; return 1; }
  socket=$(sed -n 's/.*tmux socket //p' "$work/console.err")
  [ -n "$socket" ] || { echo "no socket named: $(cat "$work/console.err")"; return 1; }
  consoles+=("$socket")
  for ((tries = 0; tries < 100; tries++)); do
    screen=$(tmux -L "$socket" capture-pane -p -t console 2>/dev/null)
    [[ $screen == *'C:\>'* ]] && break
    sleep 0.05
  done
  tmux -L "$socket" send-keys -t console 'pelmo H' Enter
  for ((tries = 0; tries < 100; tries++)); do
    screen=$(tmux -L "$socket" capture-pane -p -t console 2>/dev/null)
    [[ $screen == *'Valid Combo Command Tails'* ]] && break
    sleep 0.05
  done
  tmux -L "$socket" kill-server 2>/dev/null
  [[ $screen == *'Valid Combo Command Tails'* ]] || { echo "no help shown:" "$screen"; return 1; }
}

# With cmake --install, into a prefix.
prefix="$work/prefix"
check "cmake --install into a prefix" cmake --install "$build" --prefix "$prefix"
check "bin/pelmo is installed" is_executable "$prefix/bin/pelmo"
check "bin/pelmo-console is installed" is_executable "$prefix/bin/pelmo-console"
check "share/man/man1/pelmo.1 renders" renders_manual "$prefix/share/man/man1/pelmo.1"
check "the installed pelmo runs" runs_silent_daily_check "$prefix/bin/pelmo"
check "the installed pelmo-console runs the pelmo beside it" console_runs_its_pelmo "$prefix/bin"

# As a Debian package.
check "cpack builds the Debian package" \
  cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/package"
shopt -s nullglob
debs=("$work"/package/pelmo_*.deb)
shopt -u nullglob
deb=${debs[0]:-}

lists_files() {
  local listing path
  listing=$(dpkg-deb -c "$deb") || return 1
  for path in ./usr/bin/pelmo ./usr/bin/pelmo-console ./usr/share/man/man1/pelmo.1.gz; do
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
Depends libc6
Maintainer <
Description console reminder
FIELDS
}

if [ -n "$deb" ]; then
  check "the package holds the program, the console and the manual page" lists_files
  check "the package's control fields" has_control_fields
  root="$work/root"
  check "dpkg-deb -x unpacks the package" dpkg-deb -x "$deb" "$root"
  check "the unpacked pelmo runs" runs_silent_daily_check "$root/usr/bin/pelmo"
  check "the unpacked pelmo-console runs the pelmo beside it" console_runs_its_pelmo "$root/usr/bin"
  check "the unpacked manual page renders" renders_manual "$root/usr/share/man/man1/pelmo.1.gz"
fi

# For real, with dpkg, only where this machine is ours to change.
installs_for_real() {
  dpkg -i "$deb" || return 1
  installed_package=true
  is_executable /usr/bin/pelmo && is_executable /usr/bin/pelmo-console || return 1
  [ "$(command -v pelmo)" = /usr/bin/pelmo ] ||
    { echo "pelmo on the PATH is $(command -v pelmo)"; return 1; }
  runs_silent_daily_check pelmo || return 1
  dpkg -L pelmo | grep -qx /usr/share/man/man1/pelmo.1.gz ||
    { echo "dpkg -L lacks the manual page"; return 1; }
}

removes_for_real() {
  local path
  dpkg -r pelmo || return 1
  installed_package=false
  for path in /usr/bin/pelmo /usr/bin/pelmo-console /usr/share/man/man1/pelmo.1.gz; do
    [ ! -e "$path" ] || { echo "$path left behind"; return 1; }
  done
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

line="install: $passed passed, $failed failed"
[ "$skipped" -eq 0 ] || line+=", $skipped skipped"
echo "$line"
[ "$failed" -eq 0 ]
