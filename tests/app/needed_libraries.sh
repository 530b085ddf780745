#!/bin/sh
# The program loads the C library alone (and the dynamic loader, whose name
# differs: ld-linux-x86-64.so.2, ld-linux-armhf.so.3, ld64.so.1 on s390x and
# big-endian ppc64, ld64.so.2 on ppc64el, ld.so.1 on MIPS; musl's libc.so is
# both): the C++ library is linked in, and nothing calls the maths library
# (numbers are read with strtof and rounded by hand), so a start costs one
# shared object.
#   needed_libraries.sh <program>
set -eu
needed=$(readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
others=$(printf '%s\n' "$needed" | grep -v -x -e 'libc\.so\(\.[0-9]*\)\{0,1\}' \
  -e 'ld-linux.*\.so\.[0-9]*' -e 'ld64\.so\.[0-9]*' -e 'ld\.so\.[0-9]*' -e '' || true)
if [ -n "$others" ]; then
  echo "$1 needs more than the C library:" $others >&2
  exit 1
fi
# Nor does it link the C++ library's streams: they would double its size
# and slow every start (the build is not stripped, so their names show).
if nm -C "$1" 2>/dev/null | grep -q -e 'std::basic_ios<' -e 'std::ios_base::Init'; then
  echo "$1 links the C++ library's streams (iostream, fstream or sstream)" >&2
  exit 1
fi
echo "$1 needs only: $needed"
