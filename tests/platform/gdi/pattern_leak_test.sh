#!/usr/bin/env bash
# The sanitized build's leak check through fontconfig: a program that
# starts fontconfig and destroys what it makes ends well, fontconfig's own
# caches left out; the same program leaking its patterns fails with the
# sanitizers' status (23), the leak named at FcPatternCreate. Run without
# the environment's sanitizer options, as the programs' defaults stand.
#   pattern_leak_test.sh PROGRAM
set -uo pipefail
program=$1
failures=0
run() { # MODE WANT_STATUS WORDS|""
  local out status
  out=$(env -u ASAN_OPTIONS -u LSAN_OPTIONS "$program" "$1" 2>&1)
  status=$?
  if [ "$status" -ne "$2" ]; then
    echo "FAILED: $1: exit $status, not $2:" >&2
    echo "$out" >&2
    failures=$((failures + 1))
  elif [ -n "$3" ] && ! grep -qF -- "$3" <<<"$out"; then
    echo "FAILED: $1: the report does not name $3:" >&2
    echo "$out" >&2
    failures=$((failures + 1))
  else
    echo "ok: $1 ends with $status"
  fi
}
run destroy 0 ""
run leak 23 "in FcPatternCreate"
[ "$failures" -eq 0 ]
