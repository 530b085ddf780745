#!/bin/sh
# The program loads the C library alone (and the dynamic loader): the C++ library is linked in, and
# nothing calls the maths library (numbers are read with strtof and rounded
# by hand), so a start costs one shared object.
#   needed_libraries.sh <program>
set -eu
needed=$(readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
others=$(printf '%s\n' "$needed" | grep -v -x -e 'libc\.so\.[0-9]*' -e 'ld-linux.*\.so\.[0-9]*' -e '' || true)
if [ -n "$others" ]; then
  echo "$1 needs more than the C library:" $others >&2
  exit 1
fi
echo "$1 needs only: $needed"
