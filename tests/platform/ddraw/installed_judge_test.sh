#!/usr/bin/env bash
# The installed game and its judge of the way to the screen, as a packager
# installs them (DESTDIR, prefix /usr, stripped): no installed file names
# the build or source tree, and with the judge removed the installed game
# still shows its frames on an X server, judging the renderer itself and
# starting no program (watched with strace, which scripts/install-deps
# installs: without it the test fails rather than pass unwatched).
#   installed_judge_test.sh BUILD_DIR SOURCE_DIR [sanitized]
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
# The sanitizers' reports name the source lines they stand for, so a
# sanitized build's programs name the source tree; never the build tree.
[ "${3:-}" != sanitized ] || source=$build
work=$(mktemp -d "${TMPDIR:-/tmp}/vx_installed_judge_XXXXXX")
xvfb=
cleanup() {
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "installed judge test: $*" >&2
  exit 1
}

dest=$work/dest
DESTDIR=$dest cmake --install "$build" --prefix /usr --strip >/dev/null
game=$dest/usr/libexec/vexmoor/vexmoor_mg
[ -x "$game" ] && [ -x "$dest/usr/libexec/vexmoor/vx_present_probe" ] || fail "the game or its judge is not installed"
named=$(grep -rlF -e "$build" -e "$source" "$dest" || true)
[ -z "$named" ] || fail "installed files name the build or source tree: $named"

rm "$dest/usr/libexec/vexmoor/vx_present_probe"
command -v Xvfb >/dev/null || fail "Xvfb is not installed (scripts/install-deps installs it): the game cannot be run"
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 2>/dev/null &
xvfb=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
display=:$(tr -d '\n' <"$work/display")

windir=$work/windir
mkdir -p "$windir"
cp "$build/assets/kelvara.pak" "$windir/"
command -v strace >/dev/null ||
  fail "strace is not installed (scripts/install-deps installs it): the programs the game starts cannot be watched"
watch=(strace -f -qq -e trace=execve -o "$work/started")
# A sanitizer build's leak check cannot run under strace.
asan_options=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
# A session bus that is not there, as a desktop has one: D-Bus would start
# one of its own otherwise.
env -i PATH="$PATH" HOME="$windir" TMPDIR="$windir" VEXMOOR_WINDIR="$windir" DISPLAY="$display" \
  DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus" \
  SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy QT_QPA_PLATFORM=offscreen ALSOFT_DRIVERS=null \
  VX_TEST_DIALOG_CLICKS=1008 VX_TEST_SCRIPT="report=$work/report;clock=40;key@20=27" \
  ${LD_LIBRARY_PATH:+LD_LIBRARY_PATH="$LD_LIBRARY_PATH"} ${asan_options:+ASAN_OPTIONS="$asan_options"} \
  ${LSAN_OPTIONS:+LSAN_OPTIONS="$LSAN_OPTIONS"} ${UBSAN_OPTIONS:+UBSAN_OPTIONS="$UBSAN_OPTIONS"} \
  timeout 120 "${watch[@]}" "$game" 2>"$work/errors" || { cat "$work/errors" >&2; fail "the installed game ended with an error"; }
grep -q '^present 20 ' "$work/report" || fail "the installed game did not play 20 frames"
said=$(grep '^present:' "$work/errors" || true)
case $said in
"present: through the window's framebuffer: the renderer draws on the CPU ("*) ;;
*) fail "the installed game said: ${said:-nothing}" ;;
esac
others=$(grep 'execve(' "$work/started" | grep -vF "execve(\"$game\"" || true)
[ -z "$others" ] || fail "the installed game started another program: $others"
echo "installed judge test: passed"
