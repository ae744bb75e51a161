# The cases of the Windows tests (process_test.sh, zip_test.sh), sourced:
#   check NAME COMMAND...        one case; its output is shown when it fails
#   checks_done WHAT             the count of WHAT's cases; fails when one did
#   same_diskette IMAGE TARGET   TARGET holds IMAGE but for the volume ID
#                                (boot sector bytes 39-42, which a target keeps)
#   jp, cafe                     folder names in Japanese and in accented Latin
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
same_diskette() {
  [ "$(stat -c %s "$1")" = "$(stat -c %s "$2")" ] || { echo "sizes differ"; return 1; }
  local differing
  differing=$(cmp -l "$1" "$2" | awk '$1 < 40 || $1 > 43' | head -5)
  [ -z "$differing" ] || { echo "differs at (offset+1 image target): $differing"; return 1; }
}
jp=$'\xe3\x83\x87\xe3\x82\xa3\xe3\x82\xb9\xe3\x82\xaf\xe3\x82\xbb\xe3\x83\x83\xe3\x83\x88'  # ディスクセット
cafe=$'Caf\xc3\xa9'                                                                     # Café
