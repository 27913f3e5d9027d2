#!/usr/bin/env bash
# The install step, as a player meets it: cmake --install into a fresh
# prefix, then the installed game started from its launcher (and the build
# tree's launcher, which scripts/play runs) in a Windows directory of its
# own, headless: closed at its About dialog, or played for 40 frames and
# ended with Escape. The desktop entry passes desktop-file-validate and
# names its icon by name, found at each size in the hicolor theme, also
# staged under DESTDIR; the uninstall target leaves an empty prefix empty,
# and of a prefix shared with others only what they put there.
#   install_test.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/vx_install_XXXXXX")
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
fail() {
  echo "install test: $*" >&2
  exit 1
}

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

for program in bin/vexmoor_mg bin/vx_mg_config bin/vx_config libexec/vexmoor/vexmoor_mg libexec/vexmoor/vx_present_probe; do
  [ -x "$prefix/$program" ] || fail "$program is not installed"
done
pack=$prefix/share/vexmoor/kelvara.pak
cmp -s "$pack" "$build/assets/kelvara.pak" || fail "the installed pack is not the default pack"
[ "$(stat -c %a "$pack")" = 444 ] || fail "the installed pack is writable: $(stat -c %a "$pack")"

command -v desktop-file-validate >/dev/null ||
  fail "desktop-file-validate is not on PATH (package desktop-file-utils, which scripts/install-deps installs)"
# The desktop entry under prefix $1 starts the launcher there, passes
# desktop-file-validate and names its icon by a name that the hicolor
# theme holds at 48 and 256 pixels at least, each picture a PNG of the size
# of its folder.
desktop_entry_ok() {
  local where=$1 desktop=$1/share/applications/vexmoor_mg.desktop final=${2:-$1} icon size png
  [ -f "$desktop" ] || fail "no desktop entry in $where"
  grep -qx "Exec=$final/bin/vexmoor_mg" "$desktop" || fail "the desktop entry does not start the launcher"
  grep -qx "Type=Application" "$desktop" || fail "the desktop entry is no application"
  desktop-file-validate "$desktop" >&2 || fail "desktop-file-validate refuses the entry in $where"
  icon=$(sed -n 's/^Icon=//p' "$desktop")
  case $icon in
  "" | */* | *.png) fail "the desktop entry names its icon \"$icon\", not by a name of the icon theme" ;;
  esac
  for png in "$where"/share/icons/hicolor/*x*/apps/"$icon".png; do
    [ -f "$png" ] || continue
    size=$(basename "$(dirname "$(dirname "$png")")")
    # The signature, then IHDR's width and height.
    [ "$(od -An -tx1 -N 8 "$png" | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "the $size icon is no PNG"
    [ "$(od -An -tu1 -j 16 -N 8 "$png" | awk '{ printf "%dx%d", $3 * 256 + $4, $7 * 256 + $8 }')" = "$size" ] ||
      fail "the icon in $size is not of that size"
  done
  for size in 48x48 256x256; do
    [ -f "$where/share/icons/hicolor/$size/apps/$icon.png" ] || fail "no $size icon named $icon"
  done
}
desktop_entry_ok "$prefix"

# A packager's install: staged under DESTDIR and stripped, as the README
# says. The list of installed files names each file where it ends up, and
# names every file staged; the programs carry neither symbols nor
# debugging information.
stage=$work/stage
final=/opt/vexmoor
DESTDIR=$stage cmake --install "$build" --prefix "$final" --strip >/dev/null
manifest=$build/install_manifest.txt
while IFS= read -r line || [ -n "$line" ]; do
  case $line in
  "$final"/*) [ -e "$stage$line" ] || fail "the manifest names $line, which was not installed" ;;
  *) fail "the manifest names $line, not a path under $final" ;;
  esac
done <"$manifest"
diff <(sort "$manifest") <(cd "$stage" && find . -type f | sed 's|^\.||' | sort) >&2 ||
  fail "the manifest and the staged files differ"
for program in bin/vx_mg_config bin/vx_config libexec/vexmoor/vexmoor_mg libexec/vexmoor/vx_present_probe; do
  sections=$(readelf -S -W "$stage$final/$program") || fail "$program is no program"
  if grep -qE ' \.(symtab|debug_[a-z]+) ' <<<"$sections"; then fail "$program is not stripped"; fi
done
# The staged entry names the final places, none of the stage.
desktop_entry_ok "$stage$final" "$final"
! grep -qF "$stage" "$stage$final/share/applications/vexmoor_mg.desktop" || fail "the staged desktop entry names the stage"

# Uninstalled, from the list of the last install, under the same DESTDIR:
# nothing of it is left, the prefix stays.
DESTDIR=$stage cmake --build "$build" --target uninstall >/dev/null
left=$(cd "$stage" && find . -mindepth 1 | sort)
[ "$left" = "$(printf '.%s\n' /opt /opt/vexmoor)" ] || fail "the staged uninstall left: $left"

# Into an empty prefix and out again: it is empty. A prefix shared with
# others keeps what they put there, and the folders holding it.
empty=$work/empty
mkdir "$empty"
cmake --install "$build" --prefix "$empty" >/dev/null
cmake --build "$build" --target uninstall >/dev/null
[ -z "$(ls -A "$empty")" ] || fail "uninstalling left in the prefix: $(cd "$empty" && find . -mindepth 1)"
shared=$work/shared
mkdir -p "$shared/bin" "$shared/share/applications" "$shared/share/icons/hicolor/48x48/apps"
touch "$shared/bin/other" "$shared/share/applications/other.desktop" "$shared/share/icons/hicolor/48x48/apps/other.png"
before=$(cd "$shared" && find . | sort)
cmake --install "$build" --prefix "$shared" >/dev/null
cmake --build "$build" --target uninstall >/dev/null
[ "$(cd "$shared" && find . | sort)" = "$before" ] ||
  fail "uninstalling from a shared prefix did not leave it as it was: $(diff <(echo "$before") <(cd "$shared" && find . | sort))"

# Runs a launcher headless in Windows directory $1 with the About
# dialog's clicks $2 and the session script $3.
run() {
  local windir=$1 clicks=$2 script=$3 launcher=$4
  mkdir -p "$work/home" "$work/tmp"
  env -u XDG_DATA_HOME VEXMOOR_WINDIR="$windir" HOME="$work/home" TMPDIR="$work/tmp" \
    SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy QT_QPA_PLATFORM=offscreen ALSOFT_DRIVERS=null \
    VX_TEST_DIALOG_CLICKS="$clicks" VX_TEST_SCRIPT="$script" timeout 120 "$launcher" >"$work/out" 2>&1 ||
    { cat "$work/out" >&2; fail "$launcher ended with an error"; }
}

# Closed at the About dialog: the Windows directory gets the pack and the tools.
windir=$work/windir
run "$windir" 1007 "" "$prefix/bin/vexmoor_mg"
[ -L "$windir/kelvara.pak" ] || fail "no link to the pack in the Windows directory"
[ "$(readlink -f "$windir/kelvara.pak")" = "$(readlink -f "$pack")" ] || fail "the link names another pack"
for tool in vx_mg_config vx_config; do
  [ "$(readlink -f "$windir/$tool")" = "$(readlink -f "$prefix/bin/$tool")" ] || fail "no link to $tool"
done

# Played: the first frame shows the pack's loading picture (black without
# it), every sound sample is found (a missing one is named in suka.dbg),
# and Escape ends the game.
run "$windir" 1008 "report=$work/report;key@40=27" "$prefix/bin/vexmoor_mg"
grep -q '^present 40 ' "$work/report" || fail "the game did not play 40 frames"
grep -q '^present 1 000000$' "$work/report" && fail "no loading picture: the pack was not read"
[ ! -e "$windir/suka.dbg" ] || fail "a sound is missing: $(cat "$windir/suka.dbg")"

# A pack of the player's own stays.
own=$work/own
mkdir -p "$own"
cp "$build/assets/kelvara.pak" "$own/kelvara.pak"
run "$own" 1007 "" "$prefix/bin/vexmoor_mg"
[ -f "$own/kelvara.pak" ] && [ ! -L "$own/kelvara.pak" ] || fail "the player's own pack was replaced"

# The build tree's launcher links the build tree's pack.
tree=$work/tree
run "$tree" 1007 "" "$build/vexmoor"
[ "$(readlink -f "$tree/kelvara.pak")" = "$(readlink -f "$build/assets/kelvara.pak")" ] ||
  fail "the build tree's launcher did not link the build's pack"
# Installing writes nothing into the build tree, so a user who may not
# write it installs too. CMake itself writes its list of what it installed
# there (install_manifest.txt), whatever a project does: that one file is
# lent to the user. Run as root (CI): the install runs again as the
# unprivileged user, uid and gid 65534, into a prefix that user owns.
if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null; then
  as_nobody=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  chmod 711 "$work"
  if "${as_nobody[@]}" test -r "$build/cmake_install.cmake"; then
    own_prefix=$work/nobody
    mkdir "$own_prefix"
    chown 65534:65534 "$own_prefix"
  fi
  if [ -d "${own_prefix:-}" ] && "${as_nobody[@]}" test -w "$own_prefix"; then
    manifest=$build/install_manifest.txt
    touch "$manifest"
    chown 65534 "$manifest"
    status=0
    "${as_nobody[@]}" cmake --install "$build" --prefix "$own_prefix" >"$work/out" 2>&1 || status=$?
    chown "$(stat -c %u:%g "$build")" "$manifest"
    [ "$status" = 0 ] || { cat "$work/out" >&2; fail "installing as a user who cannot write the build tree failed"; }
    grep -qx "Exec=$own_prefix/bin/vexmoor_mg" "$own_prefix/share/applications/vexmoor_mg.desktop" ||
      fail "that install's desktop entry does not start its launcher"
    grep -qx "$own_prefix/share/applications/vexmoor_mg.desktop" "$manifest" ||
      fail "the desktop entry is missing from the list of installed files"
  else
    echo "install test: uid 65534 cannot read the build tree or reach \$TMPDIR; install as that user not tried"
  fi
fi

echo "install test: passed"
