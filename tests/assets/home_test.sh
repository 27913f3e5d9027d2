#!/usr/bin/env bash
# Without HOME the home directory comes from the user database, and a
# Windows directory that another user could change is never used: nothing
# is made in a shared place, and nothing planted there is started. Runs
# the build tree's launcher and game headless, closed at the About dialog
# (after "Configure minigame" where a planted tool waits).
#   home_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
launcher=$build/vexmoor
game=$build/vexmoor_mg
work=$(mktemp -d "${TMPDIR:-/tmp}/vx_home_XXXXXX")
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
  echo "home test: $*" >&2
  failed=1
}
headless=(SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy QT_QPA_PLATFORM=offscreen ALSOFT_DRIVERS=null)
unset_all=(-u HOME -u VEXMOOR_WINDIR -u XDG_DATA_HOME)

# The user database names the home directory: root's, here a directory of
# the test's own mounted in its place (in a mount namespace of its own, so
# that nothing of the machine's is touched). The launcher makes the Windows
# directory there, for this user alone.
mkdir -p "$work/tmp"
mkdir -m 700 "$work/home"
database_home=$(getent passwd "$(id -u)" | cut -d: -f6) || database_home=
if [ "$(id -u)" -eq 0 ] && [ -d "$database_home" ] && unshare -m true 2>/dev/null; then
  env "${unset_all[@]}" TMPDIR="$work/tmp" "${headless[@]}" VX_TEST_DIALOG_CLICKS=1007 \
    unshare -m sh -c 'mount --bind "$1" "$2" && exec timeout 120 "$3"' sh "$work/home" "$database_home" "$launcher" \
    >"$work/out" 2>&1 || fail "with HOME unset the launcher ended with an error: $(cat "$work/out")"
  windir=$work/home/.local/share/vexmoor
  [ -L "$windir/kelvara.pak" ] || fail "with HOME unset no Windows directory in the database's home"
  [ "$(stat -c %a "$windir" 2>/dev/null)" = 700 ] || fail "the Windows directory is not the user's alone"
else
  echo "home test: not root: the case of the database's home directory is left out"
fi

# A Windows directory everyone can write, with a tool planted by another
# user: the launcher refuses it and the game neither uses it nor starts the
# tool.
shared=$work/shared
mkdir "$shared"
chmod 1777 "$shared"
cat >"$shared/vx_mg_config" <<EOF
#!/bin/sh
touch "$work/planted-ran"
EOF
chmod 755 "$shared/vx_mg_config"
[ "$(id -u)" -ne 0 ] || chown 65534:65534 "$shared/vx_mg_config"
if env -u XDG_DATA_HOME VEXMOOR_WINDIR="$shared" HOME="$work/home" TMPDIR="$work/tmp" "${headless[@]}" \
  VX_TEST_DIALOG_CLICKS=1006,1007 timeout 120 "$launcher" >"$work/out" 2>&1; then
  fail "the launcher used a directory everyone can write"
fi
grep -qx "vexmoor: no Windows directory: $shared is not safe to use: $shared can be written by every user: chmod o-w $shared, or set VEXMOOR_WINDIR to a directory of your own" "$work/out" ||
  fail "the launcher did not say why: $(cat "$work/out")"
[ ! -e "$shared/kelvara.pak" ] && [ ! -e "$shared/vx_config" ] || fail "the launcher made links in the shared directory"
(cd "$work" && env -u XDG_DATA_HOME VEXMOOR_WINDIR="$shared" HOME="$work/home" TMPDIR="$work/tmp" "${headless[@]}" \
  VX_TEST_DIALOG_CLICKS=1006,1007 timeout 120 "$game" >"$work/out" 2>&1) ||
  fail "the game ended with an error: $(cat "$work/out")"
sleep 1
[ ! -e "$work/planted-ran" ] || fail "the game started the tool planted in the shared directory"
[ ! -e "$shared/kelvara.pak" ] || fail "the game made its pack in the shared directory"
grep -q "no Windows directory: $shared is not safe to use: $shared can be written by every user" "$work/out" ||
  fail "the game did not say why: $(cat "$work/out")"

# As a user whose database entry names a home that is not there (nobody's
# /nonexistent), with HOME unset: the launcher and the game say so in one
# line and make nothing in a shared place.
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null; then
  chmod 711 "$work"
  mkdir "$work/nobody"
  chown 65534:65534 "$work/nobody"
  as_nobody=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  shared_was_there=0
  [ ! -e /tmp/vexmoor ] || shared_was_there=1
  if (cd "$work/nobody" && "${as_nobody[@]}" env "${unset_all[@]}" TMPDIR="$work/nobody" "${headless[@]}" \
    VX_TEST_DIALOG_CLICKS=1006,1007 timeout 120 "$launcher" >"$work/out" 2>&1); then
    fail "without a home directory the launcher went on"
  fi
  [ "$(grep -c . "$work/out")" = 1 ] && grep -q "^vexmoor: no Windows directory: this user has no home directory" \
    "$work/out" || fail "without a home directory the launcher did not say so in one line: $(cat "$work/out")"
  (cd "$work/nobody" && "${as_nobody[@]}" env "${unset_all[@]}" TMPDIR="$work/nobody" "${headless[@]}" \
    VX_TEST_DIALOG_CLICKS=1006,1007 timeout 120 "$game" >"$work/out" 2>&1) ||
    fail "without a home directory the game ended with an error: $(cat "$work/out")"
  [ "$(grep -c "no Windows directory" "$work/out")" = 1 ] ||
    fail "without a home directory the game did not say so once: $(cat "$work/out")"
  [ $shared_was_there -eq 1 ] || [ ! -e /tmp/vexmoor ] || fail "a Windows directory was made in /tmp"
else
  echo "home test: not root: the case of a user without a home directory is left out"
fi
helper=$build/vx_windows_directory

# Which group may write the home, with user and group databases of the
# test's own (bound over /etc/passwd and /etc/group in a mount namespace
# of its own): alice (uid 4242) and bob (uid 4243), alice's home, its
# .local and .local/share at 0775 of the group given, as umask 002 makes
# them. A group bob has as primary group is not hers, though no group
# entry lists him; without his, it is. Each row: what, alice's and bob's
# entries (alice's empty: she runs with a bare uid and gid 4242), the
# group entries (";" between), the home's gid, and the group the refusal
# names (empty where the home is used).
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null && unshare -m true 2>/dev/null; then
  chmod 711 "$work"
  row=0
  while IFS='|' read -r what alice bob groups gid refused_as; do
    row=$((row + 1))
    place=$work/databases-$row
    home=$place/home
    mkdir -p "$home/.local/share"
    chown -R "4242:$gid" "$home"
    chmod 775 "$home" "$home/.local" "$home/.local/share"
    chmod 755 "$place"
    printf '%s\n' "root:x:0:0::/root:/bin/sh" $alice $bob >"$place/passwd"
    printf '%s\n' "root:x:0:" ${groups//;/ } >"$place/group"
    runs_as=4242
    [ -z "$alice" ] || runs_as=$(echo "$alice" | cut -d: -f4)
    status=0
    unshare -m sh -c 'mount --bind "$1" /etc/passwd && mount --bind "$2" /etc/group &&
      exec setpriv --reuid=4242 --regid="$3" --clear-groups env -u VEXMOOR_WINDIR -u XDG_DATA_HOME HOME="$4" "$5"' \
      sh "$place/passwd" "$place/group" "$runs_as" "$home" "$helper" >"$work/out" 2>&1 || status=$?
    windir=$home/.local/share/vexmoor
    if [ -n "$refused_as" ]; then
      [ "$status" = 1 ] && [ ! -e "$windir" ] || fail "$what: not refused (status $status): $(cat "$work/out")"
      [ "$(cat "$work/out")" = "vexmoor: no Windows directory: $windir is not safe to use: $home can be written by group $refused_as, which other users can be in: chmod g-w $home, or set VEXMOOR_WINDIR to a directory of your own" ] ||
        fail "$what: the refusal does not say which group and what mends it: $(cat "$work/out")"
    else
      [ "$status" = 0 ] && [ "$(cat "$work/out")" = "$windir" ] || fail "$what: not used (status $status): $(cat "$work/out")"
      [ "$(stat -c %a "$windir" 2>/dev/null)" = 700 ] || fail "$what: the Windows directory is not hers alone"
    fi
  done <<'EOF'
a primary group bob has too, listing nobody|alice:x:4242:100::/nonexistent:/bin/sh|bob:x:4243:100::/nonexistent:/bin/sh|users:x:100:|100|users (gid 100)
the same group, where bob has a private group of his own|alice:x:4242:100::/nonexistent:/bin/sh|bob:x:4243:4243::/nonexistent:/bin/sh|users:x:100:;bob:x:4243:|100|
her user-private group|alice:x:4242:4242::/nonexistent:/bin/sh|bob:x:4243:4243::/nonexistent:/bin/sh|alice:x:4242:;bob:x:4243:|4242|
a group that lists her alone|alice:x:4242:4242::/nonexistent:/bin/sh|bob:x:4243:4243::/nonexistent:/bin/sh|alice:x:4242:;bob:x:4243:;games:x:4700:alice|4700|
her private group when she has no entry||bob:x:4243:4243::/nonexistent:/bin/sh|bob:x:4243:|4242|
the group she runs with when she has no entry, bob's primary one||bob:x:4243:4242::/nonexistent:/bin/sh|bob:x:4243:|4242|gid 4242
EOF
else
  echo "home test: not root: the cases of the user and group databases are left out"
fi

# The launcher's helper answers on its standard output, or fails: an
# answer it could not hand over (here, to a full disk) is none.
[ "$(env VEXMOOR_WINDIR="$work/home" "$helper")" = "$work/home" ] || fail "the helper did not name the directory"
if env VEXMOOR_WINDIR="$work/home" "$helper" >/dev/full 2>/dev/null; then
  fail "the helper succeeded without handing the directory over"
fi
[ $failed -eq 0 ] || exit 1
echo "home test: passed"
