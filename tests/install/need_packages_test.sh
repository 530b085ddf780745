#!/usr/bin/env bash
# scripts/need-packages against fake dpkg-query, apt-get, sudo and id on a
# PATH that holds nothing else: which packages count as there, and when it
# installs them as root, through sudo, or only prints the apt-get line.
set -uo pipefail

script=$(cd "$(dirname "$0")/../.." && pwd)/scripts/need-packages
work=$(mktemp -d "${TMPDIR:-/tmp}/pelmo-need-packages-XXXXXX")
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/checks.sh"

# The fakes read the dpkg states from $work/status ("package state" lines,
# one per installed architecture) and log what they were asked to $work/log.
mkdir "$work/bin"
for tool in bash env grep sed cat; do ln -s "$(command -v "$tool")" "$work/bin/$tool"; done
# It knows the fields ${Status} and ${db:Status-Status} of -W -f=FORMAT.
cat >"$work/bin/dpkg-query" <<'EOF'
#!/bin/bash
format=${2#-f=}
found=false
while read -r package state; do
  [ "$package" = "${!#}" ] || continue
  found=true
  text=${format//'${Status}'/install ok $state}
  printf '%b' "${text//'${db:Status-Status}'/$state}"
done <"$FAKE_WORK/status"
$found || { echo "dpkg-query: no packages found matching ${!#}" >&2; exit 1; }
EOF
cat >"$work/bin/apt-get" <<'EOF'
#!/bin/bash
echo "apt-get $*" >>"$FAKE_WORK/log"
EOF
cat >"$work/bin/id" <<'EOF'
#!/bin/bash
echo "$FAKE_UID"
EOF
# FAKE_SUDO: nopasswd, password (the right one is typed) or denied (not a
# sudoer: asked for the password, then refused).
cat >"$work/bin/sudo" <<'EOF'
#!/bin/bash
echo "sudo $*" >>"$FAKE_WORK/log"
[ "$1" = -n ] && { [ "$FAKE_SUDO" = nopasswd ] || exit 1; shift; }
if [ "$1" = -v ]; then
  [ "$FAKE_SUDO" = denied ] && { echo "user is not in the sudoers file." >&2; exit 1; }
  exit 0
fi
[ "$FAKE_SUDO" = denied ] && exit 1
"$@"
EOF
chmod +x "$work/bin"/*
sudo_fake=$work/sudo
mv "$work/bin/sudo" "$sudo_fake"

# run CASE: need-packages on the packages of the case, with its user, sudo
# and terminal; leaves the status, the output and the fakes' log in $work.
run() {
  local uid=$1 sudo=$2 terminal=$3 packages=$4 states=$5
  printf '%s\n' "$states" | tr ';' '\n' | sed 's/^ *//' >"$work/status"
  : >"$work/log"
  rm -f "$work/bin/sudo"
  [ "$sudo" = none ] || ln -s "$sudo_fake" "$work/bin/sudo"
  local command="$script $packages"
  local environment=(env -i PATH="$work/bin" FAKE_WORK="$work" FAKE_UID="$uid" FAKE_SUDO="$sudo")
  if [ "$terminal" = yes ]; then
    "${environment[@]}" /usr/bin/script -qec "$command" /dev/null >"$work/out" 2>&1 </dev/null
  else
    "${environment[@]}" bash -c "$command" >"$work/out" 2>&1 </dev/null
  fi
  echo $? >"$work/status-code"
}

# expect NAME STATUS LOG-WANTED OUTPUT-WANTED: the exit status, the fakes'
# log exactly (lines joined by "|") and a piece of the output, or no output.
expect() {
  local name=$1 status=$2 log=$3 output=$4 got_log
  got_log=$(paste -sd '|' "$work/log")
  if [ "$(cat "$work/status-code")" = "$status" ] && [ "$got_log" = "$log" ] &&
    if [ -n "$output" ]; then grep -qF -- "$output" "$work/out"; else [ ! -s "$work/out" ]; fi
  then
    passed=$((passed + 1))
    echo "ok: $name"
  else
    failed=$((failed + 1))
    echo "FAILED: $name"
    echo "    status $(cat "$work/status-code"), wanted $status"
    echo "    log:    $got_log"
    echo "    wanted: $log"
    sed 's/^/    out: /' "$work/out"
    echo "    wanted in the output: $output"
  fi
}

installs='apt-get -o DPkg::Lock::Timeout=600 update -qq|apt-get -o DPkg::Lock::Timeout=600 install -y -qq'
line='install them as root, with: apt-get install'

# Which dpkg states count as there; as root, a missing one is installed.
while IFS='|' read -r name states wanted; do
  run 0 none no "tmux" "$states"
  if [ "$wanted" = present ]; then
    expect "$name: present" 0 "" ""
  else
    expect "$name: missing" 0 "$installs tmux" "installing: tmux"
  fi
done <<'CASES'
installed|tmux installed|present
triggers pending after an interrupted apt run|tmux triggers-pending|present
triggers awaited|tmux triggers-awaited|present
unpacked, not configured|tmux unpacked|present
half-configured|tmux half-configured|present
half-installed|tmux half-installed|missing
removed, its configuration kept|tmux config-files|missing
never installed|tmux not-installed|missing
unknown to dpkg||missing
one architecture of two installed|tmux config-files; tmux installed|present
CASES

# How a missing package is installed, and when it is not. The sudo lines are
# sudo's own calls, each followed by what it ran.
sudo_installs='apt-get -o DPkg::Lock::Timeout=600 update -qq|apt-get -o DPkg::Lock::Timeout=600 update -qq'
sudo_installs+='|sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq cmake'
sudo_installs+='|apt-get -o DPkg::Lock::Timeout=600 install -y -qq cmake'
run 0 none no "tmux cmake:cmake" "tmux installed"
expect "as root: apt-get straight away, only what is missing" 0 "$installs cmake" "installing: cmake"
run 1000 nopasswd no "cmake" ""
expect "sudo without a password: used, never prompting" 0 \
  "sudo -n true|sudo -n ${sudo_installs//|sudo env/|sudo -n env}" "installing: cmake"
run 1000 password no "cmake" ""
expect "sudo wants a password, no terminal: no prompt, the apt-get line" 1 \
  "sudo -n true" "$line cmake"
run 1000 password yes "cmake" ""
expect "sudo wants a password, a terminal: asked once, then used" 0 \
  "sudo -n true|sudo -v|sudo $sudo_installs" "installing: cmake"
run 1000 denied yes "cmake" ""
expect "not a sudoer, a terminal: asked, refused, then the apt-get line" 1 \
  "sudo -n true|sudo -v" "$line cmake"
run 1000 none yes "cmake" ""
expect "no sudo at all: the apt-get line" 1 "" "$line cmake"
run 1000 nopasswd no "tmux" "tmux triggers-pending"
expect "nothing missing: neither sudo nor apt-get" 0 "" ""

report need-packages
