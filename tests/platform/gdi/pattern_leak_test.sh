#!/usr/bin/env bash
# The sanitized build's leak check through fontconfig: a program that
# starts fontconfig and destroys what it makes ends well, fontconfig's own
# caches left out; the same program leaking its patterns fails with the
# sanitizers' status (23), the leak named at FcPatternCreate. Run without
# the environment's sanitizer options, as the programs' defaults stand.
#   pattern_leak_test.sh PROGRAM
set -uo pipefail
program=$1
source "$(dirname "$0")/../../support/judge_output.sh"
run() { # MODE WANT_STATUS WORDS|""
  local out status
  out=$(env -u ASAN_OPTIONS -u LSAN_OPTIONS "$program" "$1" 2>&1)
  status=$?
  judge_output "$1" "$status" "$2" "$out" "$3"
}
run destroy 0 ""
run leak 23 "in FcPatternCreate"
[ "$failures" -eq 0 ]
