#!/usr/bin/env bash
# scripts/test-newer-sdl judges its runs test by test, since CTest counts a
# skipped test as passed: a test that ran under the system SDL and was
# skipped, not started or left out under a newer one fails the step, as
# does a failed test, any skip in the Wayland run, a newer SDL asked for
# where the game would load the system's, and an Xvfb that is missing or
# does not start; skips that every SDL makes alike pass where the list of
# expected skips (VX_EXPECTED_SKIPS) holds them or no list is given, and
# are listed with their reasons. Each case runs the
# script on a stand-in build, cache, CTest and Xvfb, whose results per SDL
# the case gives, in a TMPDIR of its own that must be left empty, also
# where the script is ended by a signal.
#   newer_sdl_runs_test.sh SOURCE_DIR
set -euo pipefail
source=$(cd "$1" && pwd)
script=$source/scripts/test-newer-sdl
work=$(mktemp -d "${TMPDIR:-/tmp}/vx_newer_sdl_runs_XXXXXX")
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/../../support/judge_output.sh"
# A case that gives a list of expected skips sets it.
unset VX_EXPECTED_SKIPS

# A cache that scripts/newer-sdl takes as built: its recipe, and the libraries.
cache=$work/cache
recipe=$(sed -n 's/^recipe=//p' "$source/scripts/newer-sdl")
for lib in sdl2-2.32/lib/libSDL2-2.0.so.0 sdl3/lib/libSDL3.so.0 sdl2-compat/lib/libSDL2-2.0.so.0; do
  mkdir -p "$(dirname "$cache/$lib")"
  : >"$cache/$lib"
done
{
  echo "recipe $recipe"
  "$source/scripts/newer-sdl" --versions
} >"$cache/stamp"
build=$work/build
mkdir -p "$build"
: >"$build/CTestTestfile.cmake"
printf '#!/bin/sh\n' >"$build/vexmoor_mg"
chmod +x "$build/vexmoor_mg"

# Stand-ins on PATH. ldd: the game loads the SDL of the first directory of
# LD_LIBRARY_PATH, or $VX_FAKE_LOADS where a case sets it. ctest: writes the JUnit file of the run the SDL names,
# from $VX_FAKE_RESULTS/RUN, lines "NAME STATUS" (run, fail, skipped by the
# test, notrun).
bin=$work/bin
mkdir -p "$bin"
cat >"$bin/ldd" <<'EOF'
#!/bin/sh
dir=${LD_LIBRARY_PATH%%:*}
echo "	libSDL2-2.0.so.0 => ${VX_FAKE_LOADS:-${dir:-/usr/lib}/libSDL2-2.0.so.0} (0x0)"
EOF
cat >"$bin/ctest" <<'EOF'
#!/bin/bash
junit=
while [ $# -gt 0 ]; do
  [ "$1" != --output-junit ] || junit=$2
  shift
done
case ${VX_TEST_WAYLAND:-}:${LD_LIBRARY_PATH:-} in
1:*) run=wayland ;;
*sdl2-compat*) run=compat ;;
*sdl2-2.32*) run=sdl2 ;;
*) run=system ;;
esac
{
  echo '<?xml version="1.0" encoding="UTF-8"?>'
  echo '<testsuite name="(empty)">'
  while read -r name status; do
    case $status in
    run | fail) echo "	<testcase name=\"$name\" classname=\"$name\" time=\"0.1\" status=\"$status\">" ;;
    *) echo "	<testcase name=\"$name\" classname=\"$name\" time=\"0.1\" status=\"notrun\">" ;;
    esac
    case $status in
    skipped)
      echo '		<skipped message="SKIP_REGULAR_EXPRESSION_MATCHED"/>'
      echo '		<system-out>[ RUN      ] '"$name"
      echo "t.cpp:1: Skipped"
      echo "no $run here"
      echo '</system-out>' ;;
    notrun) echo '		<skipped message="Unable to find executable"/>' ;;
    fail) echo '		<failure message="Failed"/>' ;;
    esac
    echo '	</testcase>'
  done <"$VX_FAKE_RESULTS/$run"
  echo '</testsuite>'
} >"$junit"
EOF
printf '#!/bin/sh\necho 2.26.5\n' >"$bin/pkg-config"
chmod +x "$bin"/*
# Xvfb that serves (writes its display), one that dies at once, and one
# that never comes to serve.
mkdir -p "$work/xvfb-ok" "$work/xvfb-dies" "$work/xvfb-hangs"
printf '#!/bin/sh\necho 99 >&3\nexec sleep 30\n' >"$work/xvfb-ok/Xvfb"
printf '#!/bin/sh\necho "Fatal server error: no screens" >&2\nexit 1\n' >"$work/xvfb-dies/Xvfb"
printf '#!/bin/sh\nexec sleep 60\n' >"$work/xvfb-hangs/Xvfb"
chmod +x "$work"/xvfb-*/Xvfb
# The system's commands, less Xvfb.
sys=$work/sys
mkdir -p "$sys"
IFS=: read -ra dirs <<<"$PATH"
for dir in "${dirs[@]}"; do
  # The first directory's command wins, as on PATH; ln leaves the others.
  [ -d "$dir" ] && ln -s "$dir"/* "$sys"/ 2>/dev/null || true
done
rm -f "$sys/Xvfb"

# Whatever the script leaves in the TMPDIR it was given, said and counted.
left_nothing() { # NAME TMPDIR
  local left
  left=$(ls -A "$2")
  [ -n "$left" ] || return 0
  echo "FAILED: $1: left in TMPDIR: $left" >&2
  failures=$((failures + 1))
  return 1
}

# case NAME XVFB(ok, dies, none) EXPECTED_STATUS EXPECTED_WORDS|"" SYSTEM SDL2 COMPAT WAYLAND:
# each run's results, tests separated by commas ("A run,B skipped").
check() {
  local name=$1 xvfb=$2 want=$3 words=$4 out status=0 r tmp=$work/tmp
  shift 4
  rm -rf "$work/results"
  mkdir -p "$work/results"
  for r in system sdl2 compat wayland; do
    tr ',' '\n' <<<"$1" >"$work/results/$r"
    shift
  done
  local path=$bin:$sys
  [ "$xvfb" = none ] || path=$work/xvfb-$xvfb:$path
  rm -rf "$tmp"
  mkdir -p "$tmp"
  out=$(PATH=$path TMPDIR=$tmp VX_BUILD_DIR=$build VX_SDL_CACHE=$cache VX_JOBS=1 VX_FAKE_RESULTS=$work/results \
    bash "$script" 2>&1) || status=$?
  left_nothing "$name" "$tmp" || return 0
  judge_output "$name" "$status" "$want" "$out" "$words"
}

all='A run,B run'
wl='GameProgram.PlaysOnAWaylandCompositor run'
check "every test runs under every SDL" ok 0 "" "$all" "$all" "$all" "$wl"
check "skipped alike under every SDL" ok 0 "" "A run,B skipped" "A run,B skipped" "A run,B skipped" "$wl"
printf 'B no %s here\n' system sdl2 compat >"$work/expected"
: >"$work/expected-none"
VX_EXPECTED_SKIPS=$work/expected check "skipped alike and expected" ok 0 "expected   B: skipped: no compat here" \
  "A run,B skipped" "A run,B skipped" "A run,B skipped" "$wl"
VX_EXPECTED_SKIPS=$work/expected-none check "skipped alike but not expected" ok 1 "UNEXPECTED B: skipped: no sdl2 here" \
  "A run,B skipped" "A run,B skipped" "A run,B skipped" "$wl"
check "skipped under a newer SDL only" ok 1 \
  "B did not run here but did under the system SDL (skipped: no sdl2 here)" \
  "$all" "A run,B skipped" "$all" "$wl"
check "failed under the system SDL" ok 1 "A failed" "A fail,B run" "$all" "$all" "$wl"
check "not started under a newer SDL" ok 1 "B could not start" "$all" "$all" "A run,B notrun" "$wl"
check "missing under a newer SDL" ok 1 "B ran under the system SDL and is missing here" "$all" "$all" "A run" "$wl"
check "skipped on Wayland" ok 1 "GameProgram.PlaysOnAWaylandCompositor did not run" \
  "$all" "$all" "$all" "GameProgram.PlaysOnAWaylandCompositor skipped"
check "no test at all under a newer SDL" ok 1 "no test ran" "$all" "$all" "" "$wl"
check "no Xvfb on PATH" none 1 "Xvfb is not on PATH" "$all" "$all" "$all" "$wl"
check "an Xvfb that does not start" dies 1 "Xvfb does not start" "$all" "$all" "$all" "$wl"
VX_FAKE_LOADS=/usr/lib/x86_64-linux-gnu/libSDL2-2.0.so.0 check "the system SDL loaded where a newer one is asked" ok 1 \
  "the game loads /usr/lib/x86_64-linux-gnu/libSDL2-2.0.so.0 instead of the one in $cache/sdl2-2.32/lib" \
  "$all" "$all" "$all" "$wl"

# killed SIGNAL: the script ended by the signal while it waits for an Xvfb
# that never serves ends with the signal's status and leaves nothing.
killed() {
  local signal=$1 name="killed by SIG$1 while Xvfb starts" tmp=$work/tmp pid status=0 want
  want=$((128 + $(kill -l "$signal")))
  rm -rf "$tmp"
  mkdir -p "$tmp"
  PATH=$work/xvfb-hangs:$bin:$sys TMPDIR=$tmp VX_BUILD_DIR=$build VX_SDL_CACHE=$cache VX_JOBS=1 \
    bash "$script" >"$work/killed.out" 2>&1 &
  pid=$!
  # Until the script has made its folder (a generous limit ends a hung wait).
  for _ in $(seq 600); do
    compgen -G "$tmp/test-newer-sdl.*" >/dev/null && break
    sleep 0.05
  done
  kill "-$signal" "$pid"
  wait "$pid" || status=$?
  if [ "$status" -ne "$want" ]; then
    echo "FAILED: $name: exit $status, not $want:" >&2
    cat "$work/killed.out" >&2
    failures=$((failures + 1))
  elif left_nothing "$name" "$tmp"; then
    echo "ok: $name"
  fi
}
killed TERM
killed HUP

[ "$failures" -eq 0 ] || { echo "$failures case(s) failed" >&2; exit 1; }
