# The cases of the Windows tests (process_test.sh, zip_test.sh), sourced:
#   check NAME COMMAND...   one case; its output is shown when it fails
#   checks_done WHAT        the count of WHAT's cases; fails when one did
passed=0
failed=0
check() {
  local name=$1
  shift
  local log
  if log=$("$@" 2>&1); then
    passed=$((passed + 1))
    echo "ok    $name"
  else
    failed=$((failed + 1))
    echo "FAIL  $name"
    printf '%s\n' "$log" | sed 's/^/      /'
  fi
}
checks_done() {
  echo "$1: $passed passed, $failed failed"
  [ $failed -eq 0 ]
}
