#!/usr/bin/env bash
# The launcher's pack link, for each state a player's Windows directory may
# be in: a dangling link and a file with nothing beyond the empty header the
# game writes are no pack and get the link to the default pack; anything
# else, a damaged pack of the player's too, stays byte for byte. The build
# tree's launcher is run headless and closed at the About dialog.
#   launcher_pack_test.sh BUILD_DIR
set -euo pipefail
build=$1
launcher=$build/vexmoor
default_pack=$(readlink -f "$build/assets/kelvara.pak")
work=$(mktemp -d "${TMPDIR:-/tmp}/vx_launcher_XXXXXX")
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
  echo "launcher test: $*" >&2
  failed=1
}

# Little-endian 32-bit words, as the pack stores them.
words() {
  for value in "$@"; do
    for shift in 0 8 16 24; do
      printf "\\$(printf %03o $((value >> shift & 255)))"
    done
  done
}

# Makes the state named $1 at path $2.
make_state() {
  case $1 in
  dangling) ln -s "$work/moved-build/assets/kelvara.pak" "$2" ;;
  empty-header) words 0 0 >"$2" ;;
  empty-file) : >"$2" ;;
  header-cut-short) words 0 >"$2" ;;
  zeros-past-the-header) words 0 0 0 >"$2" ;;
  link-to-own-pack)
    { words 1 1; printf x; words 6; printf 'a.txt\0'; words 8 1; } >"$work/mine.pak"
    ln -s "$work/mine.pak" "$2"
    ;;
  count-without-data) words 3 0 >"$2" ;;
  no-count-with-data) { words 0 5; printf 'abcde'; } >"$2" ;;
  own-pack)
    # One entry "a.txt" of one byte.
    { words 1 1; printf x; words 6; printf 'a.txt\0'; words 8 1; } >"$2"
    ;;
  flipped-count)
    # The default pack with the top bit of its entry count flipped: a
    # count below 0.
    top=$(od -An -tu1 -j3 -N1 "$default_pack")
    {
      head -c 3 "$default_pack"
      printf "\\$(printf %03o $((top ^ 128)))"
      tail -c +5 "$default_pack"
    } >"$2"
    ;;
  esac
}

# state  what the launcher must leave: "default" (a link to the default
# pack), "kept" (the same bytes, not a link) or "link-kept" (the same link)
while read -r state expected; do
  windir=$work/$state
  mkdir -p "$windir" "$work/home" "$work/tmp"
  make_state "$state" "$windir/kelvara.pak"
  before=$work/$state.before
  cp -P "$windir/kelvara.pak" "$before"
  if ! env -u XDG_DATA_HOME VEXMOOR_WINDIR="$windir" HOME="$work/home" TMPDIR="$work/tmp" \
    SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy QT_QPA_PLATFORM=offscreen ALSOFT_DRIVERS=null \
    VX_TEST_DIALOG_CLICKS=1007 timeout 120 "$launcher" >"$work/out" 2>&1; then
    fail "$state: the launcher ended with an error: $(cat "$work/out")"
    continue
  fi
  case $expected in
  default)
    [ -L "$windir/kelvara.pak" ] && [ "$(readlink -f "$windir/kelvara.pak")" = "$default_pack" ] ||
      fail "$state: no link to the default pack"
    ;;
  kept)
    [ -f "$windir/kelvara.pak" ] && [ ! -L "$windir/kelvara.pak" ] &&
      cmp -s "$windir/kelvara.pak" "$before" || fail "$state: the player's pack was changed"
    ;;
  link-kept)
    [ -L "$windir/kelvara.pak" ] && [ "$(readlink "$windir/kelvara.pak")" = "$(readlink "$before")" ] ||
      fail "$state: the player's link was changed"
    ;;
  esac
done <<'EOF'
dangling default
empty-header default
empty-file default
header-cut-short default
zeros-past-the-header kept
link-to-own-pack link-kept
count-without-data kept
no-count-with-data kept
own-pack kept
flipped-count kept
EOF
[ $failed -eq 0 ] || exit 1
echo "launcher test: passed"
