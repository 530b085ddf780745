#!/usr/bin/env bash
# Builds the libFuzzer targets and runs them all side by side, each for a
# while on a copy of its seed corpus, so the corpus in fuzz/corpus/ never
# changes.
#   fuzz/run.sh <seconds-per-target> <build-dir>
# With 0 seconds it only builds them. The build runs $JOBS jobs (every core
# when unset). Exits non-zero when a target fails to build or finds a crash;
# the input that crashed is kept in <build-dir>/fuzz-artifacts/.
set -euo pipefail

if [[ $# -ne 2 || ! $1 =~ ^[0-9]+$ ]]; then
  echo "usage: $0 <seconds-per-target> <build-dir>" >&2
  exit 2
fi
seconds=$1
build=$2
source_dir=$(cd "$(dirname "$0")/.." && pwd)

# A build that already has the fuzz targets (make test's clang build, with
# the tests beside them) is taken as it is configured.
if ! grep -qsx 'PELMO_FUZZ:BOOL=ON' "$build/CMakeCache.txt"; then
  CC=clang CXX=clang++ cmake -S "$source_dir" -B "$build" -DPELMO_FUZZ=ON -DPELMO_TESTS=OFF \
    -DPELMO_BENCH=OFF >/dev/null
fi
cmake --build "$build" -j"${JOBS:-$(nproc)}" --target pelmo_fuzz

((seconds > 0)) || exit 0

artifacts="$build/fuzz-artifacts"
mkdir -p "$artifacts"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

names=()
runs=()
for seeds in "$source_dir"/fuzz/corpus/*/; do
  name=$(basename "$seeds")
  cp -r "$seeds" "$work/$name"
  "$build/fuzz/${name}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$artifacts/${name}-" "$work/$name" \
    >"$work/$name.log" 2>&1 &
  names+=("$name")
  runs+=($!)
done
echo "== ${#names[@]} fuzz targets side by side for ${seconds}s"

failed=()
for i in "${!names[@]}"; do
  name=${names[$i]}
  if wait "${runs[$i]}"; then
    echo "${name}_fuzz: $(grep -E '^stat::number_of_executed_units' "$work/$name.log" || echo done)"
  else
    echo "== ${name}_fuzz failed:"
    tail -n 40 "$work/$name.log"
    failed+=("$name")
  fi
done

passed=$((${#names[@]} - ${#failed[@]}))
if ((${#failed[@]})); then
  echo "crashes in ${failed[*]} (inputs in $artifacts)" >&2
  echo "fuzz: $passed passed, ${#failed[@]} failed"
  exit 1
fi
echo "fuzz: $passed passed, 0 failed"
