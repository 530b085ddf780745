#!/usr/bin/env bash
# Builds the Debian package and the installed tree twice and checks that
# both come out byte for byte the same: once from this checkout's Release
# build, once from a copy of its sources in another folder, built under
# umask 077 in another time zone, and packaged with the clock a year ahead.
#   package_check.sh [--twin-only] RELEASE-BUILD-DIRECTORY
# The copy and its build stay in the directory's twin/ folder, so a second
# run rebuilds only what changed. With --twin-only it makes the copy and
# builds it, and checks nothing: make test does that beside its other builds.
set -euo pipefail

twin_only=false
if [ "${1:-}" = --twin-only ]; then
  twin_only=true
  shift
fi
usage="usage: package_check.sh [--twin-only] RELEASE-BUILD-DIRECTORY"
mkdir -p -- "${1:?$usage}"
build=$(readlink -f -- "$1")
source_dir=$(cd "$(dirname -- "$0")/../.." && pwd)
twin=$build/twin
work=$(mktemp -d "${TMPDIR:-/tmp}/pelmo-package-check-XXXXXX")
trap 'rm -rf "$work"' EXIT

if ! epoch=$(git -C "$source_dir" log -1 --format=%ct 2>/dev/null); then
  echo "package check: skipped, $source_dir is not a git checkout"
  exit 0
fi

# The sources a clone would hold, with this checkout's changes, written
# under umask 077; their times are kept so that the twin build only redoes
# what changed since the last check.
copy_sources() {
  rm -rf "$twin/source"
  mkdir -p "$twin/source"
  git -C "$source_dir" ls-files -z --cached --others --exclude-standard |
    (cd "$source_dir" && while IFS= read -r -d '' file; do
      [ -e "$file" ] && printf '%s\0' "$file"
    done) |
    tar -C "$source_dir" --null -T - -cf - |
    (umask 077 && tar -C "$twin/source" --no-same-permissions -xf -)
}

# install_tree BUILD DESTDIR: what make install puts under /usr/local, and as
# it does, under umask 022.
install_tree() (
  umask 022
  DESTDIR=$2 cmake -DCMAKE_INSTALL_PREFIX=/usr/local -DCMAKE_INSTALL_DO_STRIP=1 \
    -DCMAKE_INSTALL_COMPONENT=Unspecified -P "$1/cmake_install.cmake" >/dev/null
  rm -f "$1/install_manifest_Unspecified.txt"
)

# Each path with its type, mode and, for a file, the sha256 of its bytes.
describe_tree() {
  (cd "$1" && find . -mindepth 1 -printf '%y %m %p\n' | LC_ALL=C sort |
    while read -r type mode path; do
      if [ "$type" = f ]; then
        echo "$type $mode $path $(sha256sum <"$path" | cut -d' ' -f1)"
      else
        echo "$type $mode $path"
      fi
    done)
}

# The members of a package and its control file, to show where two differ.
describe_deb() {
  ar tv "$1"
  dpkg-deb -I "$1"
  dpkg-deb -c "$1"
  mkdir -p "$work/unpacked" && dpkg-deb -x "$1" "$work/unpacked/$(basename "$(dirname "$1")")"
  describe_tree "$work/unpacked/$(basename "$(dirname "$1")")"
}

# The twin's Release build, under umask 077 in another time zone.
build_twin() (
  umask 077
  export TZ=Pacific/Kiritimati
  # Nothing of a calling make's variables or jobs reaches the twin's.
  env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make -s -C "$twin/source" release \
    RELEASE_BUILD="$twin/build" JOBS="${JOBS:-$(nproc)}" >/dev/null
)

copy_sources
build_twin
$twin_only && exit 0

later=()
command -v faketime >/dev/null && later=(faketime '+1 year')

packaging=$("$source_dir/packaging/build-deb" "$build" "$work/first")
install_tree "$build" "$work/first-tree"

(
  umask 077
  export TZ=Pacific/Kiritimati
  SOURCE_DATE_EPOCH=$epoch "${later[@]}" \
    "$twin/source/packaging/build-deb" "$twin/build" "$work/second" >/dev/null
  install_tree "$twin/build" "$work/second-tree"
)
second="$work/second/$(basename "$packaging")"

status=0
read -r first_sum _ < <(sha256sum "$packaging")
read -r second_sum _ < <(sha256sum "$second")
if [ "$first_sum" = "$second_sum" ]; then
  echo "package check: $(basename "$packaging") has one sha256 from both builds: $first_sum"
else
  echo "package check: FAILED, the two packages differ ($first_sum and $second_sum):"
  diff <(describe_deb "$packaging") <(describe_deb "$second") | sed 's/^/    /' || true
  status=1
fi
if diff <(describe_tree "$work/first-tree") <(describe_tree "$work/second-tree") >"$work/tree.diff"; then
  echo "package check: the installed trees are the same"
else
  echo "package check: FAILED, the installed trees differ:"
  sed 's/^/    /' "$work/tree.diff"
  status=1
fi
exit "$status"
