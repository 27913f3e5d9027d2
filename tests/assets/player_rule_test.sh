#!/usr/bin/env bash
# Honest players are never refused, and a shared place still is: the game,
# the build tree's launcher and an installed one, run headless.
# - As this user: a Windows directory below a 0777 directory that is not
#   sticky is refused (the launchers end with status 1, naming the
#   directory that fails, why and what mends it, and nothing is made
#   there); below a sticky 1777 one it is used. A relative VEXMOOR_WINDIR
#   is the one below the working directory, for the launchers as for the
#   game, and a name with a line break is refused.
# - As a player of his own (uid and gid 4242, umask 002; run as root), in
#   each sandbox shape players use: none, with a home and ~/.local/share at
#   0775 and a private group; and with a 0700 home inside a user namespace
#   that maps only him (bubblewrap, Flatpak, unshare --map-current-user),
#   one that maps him to root (unshare --map-root-user), and one that maps
#   him to root with a subordinate range of 65536 ids (rootless podman,
#   toolbox, distrobox). In each the game plays 40 frames with its pack;
#   below a 0777 directory it is refused. "Configure minigame" starts a
#   setup tool in a tree of his made under umask 002. Below another user's
#   directory he is refused where the system tells that owner apart:
#   outside any namespace, and inside the subordinate range; where a
#   namespace shows that owner as the overflow uid, he plays, unless that
#   directory stands below one of his own, where no directory of root's
#   does.
#   player_rule_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/vx_player_XXXXXX")
trap 'chmod -R u+rwx "$work" 2>/dev/null; rm -rf "$work"' EXIT
chmod 755 "$work"
failed=0
fail() {
  echo "player test: $*" >&2
  failed=1
}
headless=(SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy QT_QPA_PLATFORM=offscreen ALSOFT_DRIVERS=null)
game=$build/vexmoor_mg
pack=$build/assets/kelvara.pak
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
launchers=("$build/vexmoor" "$prefix/bin/vexmoor_mg")

# Runs program $2 with the About dialog's clicks $3 and session script $4
# in the working directory $1, as this user or, with $as set, as the
# player (in a sandbox when $as is "sandboxed"), with HOME $home or
# VEXMOOR_WINDIR $windir. Its status goes to $status, its output to
# $work/out.
run() {
  local cwd=$1 program=$2 clicks=$3 script=$4 who=()
  case ${as:-} in
  player) who=(setpriv --reuid=4242 --regid=4242 --clear-groups) ;;
  sandboxed) who=(setpriv --reuid=4242 --regid=4242 --clear-groups unshare -U --map-current-user) ;;
  root-mapped) who=(setpriv --reuid=4242 --regid=4242 --clear-groups unshare -U --map-root-user) ;;
  subordinate) who=(python3 "$work/subordinate_range.py") ;;
  esac
  local place=(HOME="$home")
  [ -z "${windir:-}" ] || place+=(VEXMOOR_WINDIR="$windir")
  status=0
  "${who[@]}" env -u VEXMOOR_WINDIR -u XDG_DATA_HOME "${place[@]}" TMPDIR="$tmp" "${headless[@]}" \
    VX_TEST_DIALOG_CLICKS="$clicks" VX_TEST_SCRIPT="$script" \
    sh -c 'umask 002 && cd "$1" && shift && exec timeout 120 "$@"' sh "$cwd" "$program" >"$work/out" 2>&1 ||
    status=$?
}

# Played: 40 frames, the first one the pack's loading picture (black
# without it), and Escape ends the game.
expect_played() {
  local what=$1 report=$2
  [ "$status" = 0 ] || fail "$what: ended with status $status: $(cat "$work/out")"
  grep -q '^present 40 ' "$report" 2>/dev/null || fail "$what: did not play 40 frames: $(cat "$work/out")"
  ! grep -q '^present 1 000000$' "$report" || fail "$what: no loading picture: the pack was not read"
  ! grep -q "no Windows directory" "$work/out" || fail "$what: refused: $(cat "$work/out")"
}

# Refused with one line naming directory $3 below Windows directory $2,
# why and what mends it (or, with $6, that text after "is not safe to
# use: "); nothing made there that was not; the launchers end with
# status 1.
expect_refused() {
  local what=$1 refused=$2 cause=$3 speaker=$4 expected_status=$5
  local said=${6:-"$cause can be written by every user and is not sticky: chmod +t $cause, or"}
  [ "$status" = "$expected_status" ] || fail "$what: ended with status $status, not $expected_status"
  grep -qxF "$speaker: no Windows directory: $refused is not safe to use: $said set VEXMOOR_WINDIR to a directory of your own" \
    "$work/out" || fail "$what: did not say which directory fails, why and what to do: $(cat "$work/out")"
  [ -n "${6:-}" ] || [ ! -e "$refused" ] || fail "$what: $refused was made"
}

mkdir -m 700 "$work/home" "$work/tmp"
home=$work/home tmp=$work/tmp
mkdir -m 777 "$work/open"
chmod 777 "$work/open"
mkdir "$work/sticky"
chmod 1777 "$work/sticky"

# As this user, both launchers.
for launcher in "${launchers[@]}"; do
  windir=$work/open/vexmoor
  run "$work" "$launcher" 1007 ""
  expect_refused "$launcher below a 0777 directory" "$windir" "$work/open" vexmoor 1
  windir=$work/sticky/vexmoor-$(basename "$launcher")
  run "$work" "$launcher" 1007 ""
  [ "$status" = 0 ] || fail "$launcher below a sticky directory: ended with status $status: $(cat "$work/out")"
  [ "$(stat -c %a "$windir" 2>/dev/null)" = 700 ] && [ -L "$windir/kelvara.pak" ] ||
    fail "$launcher below a sticky directory: no Windows directory of the player's alone with the pack"
done

# A relative VEXMOOR_WINDIR is the one below the working directory, made
# there with the pack's link, not resolved again below itself.
for launcher in "${launchers[@]}"; do
  mkdir -m 700 "$work/cwd"
  windir=relative/vexmoor
  report=$work/tmp/report-relative
  run "$work/cwd" "$launcher" 1008 "report=$report;key@40=27"
  expect_played "$launcher with a relative VEXMOOR_WINDIR" "$report"
  [ -L "$work/cwd/relative/vexmoor/kelvara.pak" ] && [ ! -e "$work/cwd/relative/vexmoor/relative" ] ||
    fail "$launcher with a relative VEXMOOR_WINDIR: not the one below the working directory: $(find "$work/cwd")"
  rm -rf "$work/cwd" "$report"
done
# A name ending in a line break: refused in one line, the cut name unmade.
windir=$work/broken$'\n'
for program in "$game" "${launchers[@]}"; do
  run "$work" "$program" 1008 "key@5=27"
  grep -qx ".*: no Windows directory: the name of the directory holds a line break: set VEXMOOR_WINDIR to a directory of your own whose name has none" \
    "$work/out" || fail "$program with a line break in VEXMOOR_WINDIR: not refused in a line: $(cat "$work/out")"
  [ ! -e "$work/broken" ] && [ ! -e "$windir" ] || fail "$program with a line break in VEXMOOR_WINDIR: a directory was made"
done
windir=

if [ "$(id -u)" -ne 0 ] || ! command -v setpriv >/dev/null; then
  echo "player test: not root: the cases of a player of his own are left out"
  [ $failed -eq 0 ] || exit 1
  exit 77
fi
if ! setpriv --reuid=4242 --regid=4242 --clear-groups test -x "$game" -a -r "$pack" -a -x "$work"; then
  echo "player test: uid 4242 cannot reach the build tree or \$TMPDIR; the cases of a player of his own are left out"
  [ $failed -eq 0 ] || exit 1
  exit 77
fi

# Directory $1 of the player's, with mode $2.
player_dir() {
  mkdir -p "$1"
  chown 4242:4242 "$1"
  chmod "$2" "$1"
}
player_dir "$work/ptmp" 700
tmp=$work/ptmp

# A setup tool of his, in a tree made under umask 002: it leaves a mark.
player_dir "$work/tree" 775
printf '#!/bin/sh\ntouch "%s"\n' "$work/ptmp/configured" >"$work/tree/vx_mg_config"
chown 4242:4242 "$work/tree/vx_mg_config"
chmod 775 "$work/tree/vx_mg_config"

# The shape rootless podman, toolbox and distrobox give (as newuidmap
# does for them): the player is 0 inside, and 1-65536 are subordinate ids
# 200000-265535 of his. A child in a user namespace of its own, whose maps
# this process, root outside, writes.
cat >"$work/subordinate_range.py" <<'EOF'
import ctypes, os, sys
os.setgroups([])
go_read, go = os.pipe()
made, made_write = os.pipe()
child = os.fork()
if child == 0:
    made_ok = ctypes.CDLL(None, use_errno=True).unshare(0x10000000) == 0  # CLONE_NEWUSER
    os.write(made_write, b"y" if made_ok else b"n")
    if not made_ok or os.read(go_read, 1) != b"y":
        os._exit(125)
    os.setresgid(0, 0, 0)
    os.setresuid(0, 0, 0)
    os.execvp(sys.argv[1], sys.argv[1:])
if os.read(made, 1) != b"y":
    sys.exit("no user namespace")
for name in ("uid_map", "gid_map"):
    with open("/proc/%d/%s" % (child, name), "w") as f:
        f.write("0 4242 1\n1 200000 65536\n")
os.write(go, b"y")
status = os.waitpid(child, 0)[1]
sys.exit(os.WEXITSTATUS(status) if os.WIFEXITED(status) else 128 + os.WTERMSIG(status))
EOF

# A chroot, or a container that forbids them, makes no user namespace.
# What is left out, and why, is said again in the last line, which is the
# reason of the skip.
ways=(player)
left_out=()
for way in sandboxed root-mapped subordinate; do
  if [ "$way" = subordinate ] && ! command -v python3 >/dev/null; then
    left_out+=("the shape $way: python3 is not on PATH (package python3)")
  elif as=$way run "$work" true "" "" && [ "$status" = 0 ]; then
    ways+=("$way")
  else
    left_out+=("the shape $way: no user namespace of that shape here ($(tr '\n' ' ' <"$work/out" | sed 's/ $//'))")
  fi
done
for why in "${left_out[@]}"; do
  echo "player test: left out $why"
done

for as in "${ways[@]}"; do
  for program in "$game" "${launchers[@]}"; do
    what="$program as the player ($as)"
    speaker=vexmoor expected_status=1
    [ "$program" != "$game" ] || speaker=vexmoor_mg expected_status=0
    home=$work/$as-$(basename "$(dirname "$program")")-$(basename "$program")
    if [ "$as" = player ]; then
      # The home and ~/.local/share at 0775, of a private group.
      player_dir "$home" 775
      player_dir "$home/.local" 775
      player_dir "$home/.local/share" 775
    else
      player_dir "$home" 700
    fi
    mine=$home/.local/share/vexmoor
    if [ "$program" = "$game" ]; then
      # Without a launcher the game finds the pack and the tool where the
      # player put them.
      for dir in "$home/.local" "$home/.local/share"; do
        [ -d "$dir" ] || player_dir "$dir" 700
      done
      player_dir "$mine" 700
      ln -s "$pack" "$mine/kelvara.pak"
      ln -s "$work/tree/vx_mg_config" "$mine/vx_mg_config"
      chown -h 4242:4242 "$mine/kelvara.pak" "$mine/vx_mg_config"
      cwd=$mine
    else
      cwd=$work
    fi
    run "$cwd" "$program" 1008 "report=$tmp/report-$as;key@40=27"
    expect_played "$what" "$tmp/report-$as"
    [ "$(stat -c %a "$mine" 2>/dev/null)" = 700 ] || fail "$what: the Windows directory is not his alone"
    if [ "$program" = "$game" ]; then
      rm -f "$tmp/configured"
      run "$cwd" "$program" 1006,1007 ""
      for _ in $(seq 50); do
        [ ! -e "$tmp/configured" ] || break
        sleep 0.1
      done
      [ -e "$tmp/configured" ] || fail "$what: Configure did not start his setup tool: $(cat "$work/out")"
    fi

    windir=$work/open/vexmoor-$as
    run "$work" "$program" 1008 "key@5=27"
    expect_refused "$what below a 0777 directory" "$windir" "$work/open" "$speaker" "$expected_status"
    windir=
  done
done

# Below another user's directory (uid 4301), below one of a subordinate
# id of the player's (201000 outside, 1001 inside the subordinate range),
# below another user's directory that stands in one of the player's, and
# below one of his whose access list lets the subordinate id 265533 write
# (65534 inside the range, where the list shows what the namespace does
# not map as -1): refused where the owner or writer is told apart, and
# where a namespace shows the owner as the overflow uid below a directory
# of the player's; else played.
player_dir "$work/theirs" 755
chown 4301:4301 "$work/theirs"
player_dir "$work/subordinates" 755
chown 201000:201000 "$work/subordinates"
player_dir "$work/ours/theirs" 755
chown 4242:4242 "$work/ours"
chown 4301:4301 "$work/ours/theirs"
player_dir "$work/listed" 755
setfacl -m u:265533:rwx "$work/listed"
overflow=$(cat /proc/sys/kernel/overflowuid 2>/dev/null || echo 65534)
for as in "${ways[@]}"; do
  for place in theirs subordinates ours/theirs listed; do
    mine=$work/$place/$as
    player_dir "$mine" 700
    ln -sf "$pack" "$mine/kelvara.pak"
    owner=4301
    [ $place != subordinates ] || owner=201000
    writer=4294967295
    case $as in
    player) writer=265533 ;;
    subordinate) writer=65534 ;;
    esac
    said=
    case $as:$place in
    *:listed) said="can be written by another user (uid $writer), its access list says: setfacl -x u:$writer $work/listed, or" ;;
    player:*) said="belongs to another user (uid $owner):" ;;
    subordinate:subordinates) said="belongs to another user (uid 1001):" ;;
    *:ours/theirs) said="belongs to a user outside this user namespace (uid $overflow), below a directory of yours:" ;;
    esac
    windir=$mine
    what="the game as the player ($as) below the $place directory"
    report=$tmp/report-$as-${place//\//-}
    run "$mine" "$game" 1008 "report=$report;key@40=27"
    if [ -n "$said" ]; then
      expect_refused "$what" "$mine" "" vexmoor_mg 0 "$work/$place $said"
    else
      expect_played "$what" "$report"
    fi
  done
done
windir=

[ $failed -eq 0 ] || exit 1
if [ ${#left_out[@]} -gt 0 ]; then
  joined=$(printf '%s; ' "${left_out[@]}")
  echo "player test: left out ${joined%; }"
  exit 77
fi
echo "player test: passed"
