#!/usr/bin/env bash
# make under sudo, as root would see it: SUDO_UID and its kin naming another
# user. make run must build and open the console as that user, in that
# user's home, and hand back the folders an earlier make as root left; make
# install must leave the checkout theirs, make uninstall take it away again;
# make clean must remove folders only root can; a checkout the user cannot
# write is refused. cmake is a fake that writes a few files, so that only the
# Makefile and the scripts are under test.
#   sudo_test.sh [USER]
# USER is an account other than root, nobody unless given. Only as root.
set -uo pipefail

source_dir=$(cd "$(dirname "$0")/../.." && pwd)
user=${1:-nobody}
if [ "$(id -u)" != 0 ]; then
  echo "sudo: skipped, only as root"
  exit 0
fi
uid=$(id -u "$user") && gid=$(id -g "$user") && home=$(getent passwd "$user" | cut -d: -f6) ||
  { echo "sudo: skipped, no user $user"; exit 0; }
work=$(mktemp -d "${TMPDIR:-/tmp}/pelmo-sudo-XXXXXX")
chmod 755 "$work"
socket=
trap '[ -z "$socket" ] || tmux -S "$socket" kill-server 2>/dev/null; rm -rf "$work"' EXIT
. "$(dirname "$0")/checks.sh"

# cmake -S . -B DIR, cmake --build DIR and cmake --install DIR --prefix P,
# each leaving a file where the real one would.
mkdir "$work/bin"
cat >"$work/bin/cmake" <<'EOF'
#!/bin/bash
case $1 in
  -S) mkdir -p "$4" && echo configured >"$4/CMakeCache.txt" ;;
  --build) printf '#!/bin/sh\necho fake pelmo\n' >"$2/pelmo" && chmod 755 "$2/pelmo" ;;
  --install)
    mkdir -p "${DESTDIR:-}$4/bin" && cp "$2/pelmo" "${DESTDIR:-}$4/bin/" &&
      echo "$4/bin/pelmo" >"$2/install_manifest.txt" ;;
esac
EOF
chmod 755 "$work/bin/cmake"

checkout=$work/checkout
mkdir "$checkout"
cp -r "$source_dir/Makefile" "$source_dir/scripts" "$checkout/"
chown -R "$uid:$gid" "$checkout"
mkdir "$work/tmux" && chown "$uid:$gid" "$work/tmux"

under_sudo() {
  env PATH="$work/bin:$PATH" SUDO_UID="$uid" SUDO_GID="$gid" SUDO_USER="$user" \
    SUDO_COMMAND=/usr/bin/make HOME=/root TMUX_TMPDIR="$work/tmux" \
    make -s -C "$checkout" "$@" </dev/null
}

all_theirs() {
  local others
  others=$(find "$checkout" ! -user "$uid" -printf '%u %p\n')
  [ -z "$others" ] || { echo "not $user's:"; echo "$others"; return 1; }
}

# The console's shell: its user and its HOME.
console_is_theirs() {
  local stop words pid
  stop=$(sed -n 's/^Stop it with: *//p' "$work/run.err")
  eval "words=($stop)"
  socket=${words[2]:-}
  [ -S "$socket" ] || { echo "no console:"; cat "$work/run.err"; return 1; }
  pid=$(tmux -S "$socket" display-message -p -t console '#{pane_pid}') || return 1
  [ "$(stat -c %u "/proc/$pid")" = "$uid" ] || { echo "the shell runs as uid $(stat -c %u "/proc/$pid")"; return 1; }
  tr '\0' '\n' <"/proc/$pid/environ" | grep -qx "HOME=$home" ||
    { echo "the shell's environment:"; tr '\0' '\n' <"/proc/$pid/environ"; return 1; }
}

# Without a terminal the console starts detached and says how to stop it.
run_console() { under_sudo run 2>"$work/run.err"; }
mkdir -p "$checkout/build/left-by-root"
check "make run under sudo" run_console
check "make run under sudo: the checkout stays $user's" all_theirs
check "make run under sudo: the console runs as $user with HOME=$home" console_is_theirs

check "make install under sudo" under_sudo install PREFIX="$work/prefix"
check "make install under sudo: the program is in the prefix" test -x "$work/prefix/bin/pelmo"
check "make install under sudo: the checkout stays $user's" all_theirs
check "make uninstall under sudo" under_sudo uninstall PREFIX="$work/prefix"
check "make uninstall under sudo: the prefix, which the install made, is gone" test ! -e "$work/prefix"

mkdir "$checkout/build-asan"
check "make clean under sudo" under_sudo clean
check "make clean under sudo: folders of root's removed too" test ! -e "$checkout/build-asan"

# A checkout the user cannot write: one line, and nothing done.
refuses() {
  chown root "$checkout"
  chmod 755 "$checkout"
  ! under_sudo run >"$work/refused" 2>&1 || { echo "make run went on"; return 1; }
  chown "$uid" "$checkout"
  grep -q "cannot write $checkout" "$work/refused" && [ ! -e "$checkout/build" ] ||
    { cat "$work/refused"; return 1; }
}
check "make run under sudo in a checkout $user cannot write: refused" refuses

report sudo
