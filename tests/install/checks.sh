# The checks of the install tests, sourced by each: `check NAME COMMAND...`
# runs one and shows its output only when it fails, `skip NAME` notes one
# that cannot run here, and `report WHAT` prints the closing count and
# succeeds only when nothing failed. The test sets $work first.
passed=0
failed=0
skipped=0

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

report() {
  local line="$1: $passed passed, $failed failed"
  [ "$skipped" -eq 0 ] || line+=", $skipped skipped"
  echo "$line"
  [ "$failed" -eq 0 ]
}
