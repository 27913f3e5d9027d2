#!/usr/bin/env bash
# scripts/test-sanitized fails where the sanitized suite fails or the fuzz
# smoke finds a report, runs the fuzz smoke after a failing suite too, and
# stops at a build that fails or is not clang's. Each case runs a copy of
# the script in a stand-in tree, whose install-deps, build and fuzz-smoke
# stand beside it as the real ones do, with a stand-in ctest on PATH; the
# case gives what each stand-in answers.
#   test_sanitized_test.sh SOURCE_DIR
set -euo pipefail
source=$(cd "$1" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/vx_test_sanitized_XXXXXX")
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/../support/judge_output.sh"

top=$work/top
mkdir -p "$top/scripts" "$work/bin"
cp "$source/scripts/test-sanitized" "$top/scripts/"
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
stand_in "$work/bin/ctest" CTEST
build=$work/build
mkdir -p "$build"

# check NAME COMPILER WANT_STATUS WORDS|"" NOT_WORDS|"" VARIABLE=VALUE...
check() {
  local name=$1 compiler=$2 want=$3 words=$4 not_words=$5 out status=0
  shift 5
  echo "CMAKE_CXX_COMPILER:FILEPATH=$compiler" >"$build/CMakeCache.txt"
  out=$(env PATH="$work/bin:$PATH" VX_BUILD_DIR="$build" VX_JOBS=1 "$@" bash "$top/scripts/test-sanitized" 2>&1) ||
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

[ "$failures" -eq 0 ] || { echo "$failures case(s) failed" >&2; exit 1; }
