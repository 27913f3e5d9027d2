#!/usr/bin/env bash
# scripts/judge-skips on what this CTest writes: every test that did not
# run is listed with its reason (a GoogleTest skip's message, a shell
# test's last line, "disabled"), a skip the list of expected skips does not
# name by its whole name and its reason word for word fails, naming the
# test, and so does a test CTest could not start or a run without results.
# The runs are of a small project of stand-in tests, made here.
#   judge_skips_test.sh SOURCE_DIR
set -euo pipefail
source=$(cd "$1" && pwd)
judge=$source/scripts/judge-skips
work=$(mktemp -d "${TMPDIR:-/tmp}/vx_judge_skips_XXXXXX")
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/../support/judge_output.sh"

# The stand-ins: one that passes, a shell test skipping with its status
# (its reason last, with characters XML escapes), one that prints as
# GoogleTest does when it skips, one disabled, one parameterised as
# GoogleTest names it, and one CTest cannot start.
mkdir -p "$work/project"
cat >"$work/project/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.25)
project(stand_ins NONE)
enable_testing()
add_test(NAME Passes COMMAND true)
add_test(NAME Shell.Skips COMMAND sh -c "echo 'shell: a case'; echo 'shell: left out: no <python3> & \"its\" tools'; exit 77")
set_tests_properties(Shell.Skips PROPERTIES SKIP_RETURN_CODE 77)
add_test(NAME Suite.GTestSkips COMMAND sh -c "echo '[ RUN      ] Suite.GTestSkips'; echo 'a_test.cpp:12: Skipped'; echo 'no GPU here'; echo '[  SKIPPED ] Suite.GTestSkips (0 ms)'")
set_tests_properties(Suite.GTestSkips PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
add_test(NAME "Way/Param.Skips/bits32  # GetParam() = 32" COMMAND sh -c "echo 'a_test.cpp:40: Skipped'; echo 'not this way'; echo '[  SKIPPED ] x'")
set_tests_properties("Way/Param.Skips/bits32  # GetParam() = 32" PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
add_test(NAME Helper.Child COMMAND true)
set_tests_properties(Helper.Child PROPERTIES DISABLED ON)
add_test(NAME Cannot.Start COMMAND /nonexistent/vx_no_such_program)
EOF
cmake -S "$work/project" -B "$work/build" >/dev/null
ctest --test-dir "$work/build" --output-junit "$work/all.xml" >/dev/null 2>&1 || true
ctest --test-dir "$work/build" -E Cannot --output-junit "$work/startable.xml" >/dev/null 2>&1 || true

# The list of expected skips: every stand-in's, or one less; $1 lines more.
list() { # FILE [SKIP_PATTERN]
  {
    echo "# why they cannot be met"
    echo 'Shell\.Skips shell: left out: no <python3> & "its" tools'
    echo 'Suite\.GTestSkips no GPU here'
    echo '(Way|Other)/Param\.Skips/bits32 not this way'
    echo 'Helper\.Child disabled'
  } | grep -v -- "${2:-^\$}" >"$1" || true
}
list "$work/every"
list "$work/no-shell" '^Shell'
list "$work/no-gtest" '^Suite'
sed 's/^Suite.*/Suite\\.GTestSkips no GPU here today/' "$work/every" >"$work/other-words"
sed 's/^Suite.*/Suite no GPU here/' "$work/every" >"$work/part-of-the-name"

# check NAME WANT_STATUS WORDS NOT_WORDS|"" ARGS...
check() {
  local name=$1 want=$2 words=$3 not_words=$4 out status=0
  shift 4
  out=$(bash "$judge" "$@" 2>&1) || status=$?
  judge_output "$name" "$status" "$want" "$out" "$words" "$not_words"
}

check "listed with their reasons, no list" 0 "the run: 4 of 5 tests did not run:" "" the\ run "$work/startable.xml"
check "a shell test's reason is its last line" 0 'Shell.Skips: skipped: shell: left out: no <python3> & "its" tools' "" \
  the\ run "$work/startable.xml"
check "a GoogleTest skip's reason is its message" 0 "Suite.GTestSkips: skipped: no GPU here" "" \
  the\ run "$work/startable.xml"
check "a parameterised test's name without its value" 0 "Way/Param.Skips/bits32: skipped: not this way" "GetParam" \
  the\ run "$work/startable.xml"
check "a disabled test" 0 "Helper.Child: disabled" "" the\ run "$work/startable.xml"
check "every skip expected" 0 "expected   Shell.Skips" "UNEXPECTED" the\ run "$work/startable.xml" "$work/every"
check "a shell test's skip not expected" 1 "UNEXPECTED Shell.Skips: skipped: shell: left out" "UNEXPECTED Suite" \
  the\ run "$work/startable.xml" "$work/no-shell"
check "a GoogleTest skip not expected" 1 "UNEXPECTED Suite.GTestSkips: skipped: no GPU here" "UNEXPECTED Shell" \
  the\ run "$work/startable.xml" "$work/no-gtest"
check "the reason in other words" 1 "UNEXPECTED Suite.GTestSkips" "" the\ run "$work/startable.xml" "$work/other-words"
check "the name matched in part" 1 "UNEXPECTED Suite.GTestSkips" "" the\ run "$work/startable.xml" \
  "$work/part-of-the-name"
check "what fails is said with the list" 1 "the run: 1 of them for a reason not in $work/no-gtest" "" \
  the\ run "$work/startable.xml" "$work/no-gtest"
check "a test CTest could not start, with a list" 1 "NOT STARTED Cannot.Start" "" the\ run "$work/all.xml" "$work/every"
check "a test CTest could not start, without one" 1 "NOT STARTED Cannot.Start" "" the\ run "$work/all.xml"
check "no results" 1 "no results to judge" "" the\ run "$work/none.xml" "$work/every"
check "a list that is not there" 2 "no list of expected skips at $work/none" "" the\ run "$work/all.xml" "$work/none"

[ "$failures" -eq 0 ] || { echo "$failures case(s) failed" >&2; exit 1; }
