#!/usr/bin/env bash
# scripts/test-sanitized fails where the sanitized suite fails or the fuzz
# smoke finds a report, runs the fuzz smoke after a failing suite too, and
# stops at a build that fails or is not clang's; it lists the tests that
# did not run with their reasons, and fails on a skip that the list of
# expected skips (VX_EXPECTED_SKIPS) does not name. Each case runs a copy
# of the script in a stand-in tree, whose install-deps, build and
# fuzz-smoke stand beside it as the real ones do (the real judge of skips
# too), with a stand-in ctest on PATH; the case gives what each stand-in
# answers.
#   test_sanitized_test.sh SOURCE_DIR
set -euo pipefail
source=$(cd "$1" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/vx_test_sanitized_XXXXXX")
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/../support/judge_output.sh"

top=$work/top
mkdir -p "$top/scripts" "$work/bin"
cp "$source/scripts/test-sanitized" "$source/scripts/judge-skips" "$source/scripts/ctest-results" "$top/scripts/"
# Each stand-in says it ran, with its arguments, then says $VX_FAKE_<NAME>_SAID
# and ends with $VX_FAKE_<NAME>_STATUS.
stand_in() { # path NAME
  cat >"$1" <<EOF
#!/bin/sh
echo "ran $(basename "$1") \$*"
[ -z "\${VX_FAKE_$2_SAID:-}" ] || echo "\$VX_FAKE_$2_SAID"
exit \${VX_FAKE_$2_STATUS:-0}
EOF
  chmod +x "$1"
}
stand_in "$top/scripts/install-deps" DEPS
stand_in "$top/scripts/build" BUILD
stand_in "$top/scripts/fuzz-smoke" FUZZ
stand_in "$work/bin/ctest-said" CTEST
# ctest also writes the JUnit file it is asked for: test A ran, and test B
# too, or was skipped with the reason $VX_FAKE_CTEST_SKIP.
cat >"$work/bin/ctest" <<'EOF'
#!/bin/bash
"$(dirname "$0")/ctest-said" "$@" | sed 's/^ran ctest-said/ran ctest/'
status=${PIPESTATUS[0]}
while [ $# -gt 0 ]; do
  [ "$1" != --output-junit ] || junit=$2
  shift
done
mkdir -p "$(dirname "${junit:?}")"
{
  echo '<testsuite>'
  echo '	<testcase name="A" classname="A" time="0.1" status="run">'
  echo '	</testcase>'
  if [ -z "${VX_FAKE_CTEST_SKIP:-}" ]; then
    echo '	<testcase name="B" classname="B" time="0.1" status="run">'
  else
    echo '	<testcase name="B" classname="B" time="0.1" status="notrun">'
    echo '		<skipped message="SKIP_REGULAR_EXPRESSION_MATCHED"/>'
    echo "		<system-out>b.cpp:1: Skipped"
    echo "$VX_FAKE_CTEST_SKIP"
    echo '</system-out>'
  fi
  echo '	</testcase>'
  echo '</testsuite>'
} >"$junit"
exit "$status"
EOF
chmod +x "$work/bin/ctest"
printf '# why it cannot be met\nB no sound card here\n' >"$work/expected"
build=$work/build
mkdir -p "$build"

# check NAME COMPILER WANT_STATUS WORDS|"" NOT_WORDS|"" VARIABLE=VALUE...
check() {
  local name=$1 compiler=$2 want=$3 words=$4 not_words=$5 out status=0
  shift 5
  echo "CMAKE_CXX_COMPILER:FILEPATH=$compiler" >"$build/CMakeCache.txt"
  out=$(env -u VX_EXPECTED_SKIPS PATH="$work/bin:$PATH" VX_BUILD_DIR="$build" VX_JOBS=1 "$@" \
    bash "$top/scripts/test-sanitized" 2>&1) ||
    status=$?
  judge_output "$name" "$status" "$want" "$out" "$words" "$not_words"
}

report='==42==ERROR: AddressSanitizer: heap-buffer-overflow on address 0x602000000011'
check "a suite and a fuzz smoke that pass" /usr/bin/clang++ 0 "ran fuzz-smoke $build" ""
check "the suite is run in the sanitized build" /usr/bin/clang++ 0 "ran ctest --test-dir $build" ""
check "a failing suite (a sanitizer report in a test)" /usr/bin/clang++ 8 "" "" VX_FAKE_CTEST_STATUS=8 \
  VX_FAKE_CTEST_SAID="$report"
check "the fuzz smoke still runs after a failing suite" /usr/bin/clang++ 8 "ran fuzz-smoke" "" VX_FAKE_CTEST_STATUS=8
check "a sanitizer report in the fuzz smoke" /usr/bin/clang++ 1 "" "" VX_FAKE_FUZZ_STATUS=1 VX_FAKE_FUZZ_SAID="$report"
check "a build that fails" /usr/bin/clang++ 2 "" "ran ctest" VX_FAKE_BUILD_STATUS=2
check "a build directory of another compiler" /usr/bin/g++ 1 "is not a clang build" "ran build"
check "a skip is listed with its reason" /usr/bin/clang++ 0 "B: skipped: no sound card here" "" \
  VX_FAKE_CTEST_SKIP="no sound card here"
check "a skip the list expects" /usr/bin/clang++ 0 "expected   B: skipped: no sound card here" "" \
  VX_FAKE_CTEST_SKIP="no sound card here" VX_EXPECTED_SKIPS="$work/expected"
check "a skip the list does not expect" /usr/bin/clang++ 1 "UNEXPECTED B: skipped: no GPU here" "" \
  VX_FAKE_CTEST_SKIP="no GPU here" VX_EXPECTED_SKIPS="$work/expected"
check "a skip the list does not expect, in a failing suite" /usr/bin/clang++ 8 "UNEXPECTED B" "" \
  VX_FAKE_CTEST_SKIP="no GPU here" VX_EXPECTED_SKIPS="$work/expected" VX_FAKE_CTEST_STATUS=8

[ "$failures" -eq 0 ] || { echo "$failures case(s) failed" >&2; exit 1; }
