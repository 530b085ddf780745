#!/usr/bin/env bash
# Builds the libFuzzer targets and runs each for a while on a copy of its seed
# corpus, so the corpus in fuzz/corpus/ never changes.
#   fuzz/run.sh <seconds-per-target> <build-dir>
# Exits non-zero when a target fails to build or finds a crash; the input
# that crashed is kept in <build-dir>/fuzz-artifacts/.
set -euo pipefail

if [[ $# -ne 2 || ! $1 =~ ^[0-9]+$ || $1 -lt 1 ]]; then
  echo "usage: $0 <seconds-per-target> <build-dir>" >&2
  exit 2
fi
seconds=$1
build=$2
source_dir=$(cd "$(dirname "$0")/.." && pwd)

CC=clang CXX=clang++ cmake -S "$source_dir" -B "$build" -DPELMO_FUZZ=ON -DPELMO_TESTS=OFF \
  -DPELMO_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target pelmo_fuzz

artifacts="$build/fuzz-artifacts"
mkdir -p "$artifacts"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failed=()
for seeds in "$source_dir"/fuzz/corpus/*/; do
  name=$(basename "$seeds")
  target="$build/fuzz/${name}_fuzz"
  corpus="$work/$name"
  cp -r "$seeds" "$corpus"
  echo "== ${name}_fuzz for ${seconds}s"
  if "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
       -artifact_prefix="$artifacts/${name}-" "$corpus" >"$work/$name.log" 2>&1; then
    grep -E '^(stat::number_of_executed_units|Done)' "$work/$name.log" || true
  else
    tail -n 40 "$work/$name.log"
    failed+=("$name")
  fi
done

passed=$(($(ls -d "$source_dir"/fuzz/corpus/*/ | wc -l) - ${#failed[@]}))
if ((${#failed[@]})); then
  echo "crashes in ${failed[*]} (inputs in $artifacts)" >&2
  echo "fuzz: $passed passed, ${#failed[@]} failed"
  exit 1
fi
echo "fuzz: $passed passed, 0 failed"
