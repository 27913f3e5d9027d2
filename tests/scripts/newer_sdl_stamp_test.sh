#!/usr/bin/env bash
# scripts/newer-sdl takes a cache as built only where its stamp names the
# recipe and the versions pinned, line for line, and its libraries are
# there: a cache of another version of any SDL, another recipe or a
# library short is built again. Each case gives the script a cache of its
# own; one not taken goes on to fetch the sources, which stand-ins for
# dpkg-query (every package installed) and apt-get (no index) turn into
# the script's skip, status 77, before anything is built.
#   newer_sdl_stamp_test.sh SOURCE_DIR
set -euo pipefail
source=$(cd "$1" && pwd)
script=$source/scripts/newer-sdl
work=$(mktemp -d "${TMPDIR:-/tmp}/vx_newer_sdl_stamp_XXXXXX")
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/../support/judge_output.sh"

mkdir -p "$work/bin"
printf '#!/bin/sh\necho "install ok installed"\n' >"$work/bin/dpkg-query"
printf '#!/bin/sh\necho "E: no index here" >&2\nexit 100\n' >"$work/bin/apt-get"
chmod +x "$work/bin"/*

recipe=$(sed -n 's/^recipe=//p' "$script")
pinned=$("$script" --versions)
[ -n "$recipe" ] && [ "$(wc -l <<<"$pinned")" -eq 3 ] || { echo "no recipe or pins in $script" >&2; exit 1; }

# check NAME WANT_STATUS WORDS NOT_WORDS STAMP [LIBRARY_LEFT_OUT]
check() {
  local name=$1 want=$2 words=$3 not_words=$4 stamp=$5 short=${6:-} cache out status=0 lib
  cache=$work/cache-$((++cases))
  for lib in sdl2-2.32/lib/libSDL2-2.0.so.0 sdl3/lib/libSDL3.so.0 sdl2-compat/lib/libSDL2-2.0.so.0; do
    [ "$lib" = "$short" ] && continue
    mkdir -p "$(dirname "$cache/$lib")"
    : >"$cache/$lib"
  done
  printf '%s\n' "$stamp" >"$cache/stamp"
  out=$(env -u VX_EXPECTED_SKIPS PATH="$work/bin:$PATH" VX_SDL_CACHE="$cache" VX_JOBS=1 \
    VX_DEBIAN_MIRROR=http://deb.invalid/debian bash "$script" 2>&1) || status=$?
  judge_output "$name" "$status" "$want" "$out" "$words" "$not_words"
}
cases=0

check "the recipe and the versions pinned" 0 "cached in" "" "recipe $recipe"$'\n'"$pinned"
while read -r name version; do
  other=$(sed "s/^$name .*/$name 2.30.0+dfsg-1/" <<<"$pinned")
  check "another $name" 77 "" "cached in" "recipe $recipe"$'\n'"$other"
  longer=$(sed "s/^$name .*/&0/" <<<"$pinned")
  check "a $name version that only begins as $version" 77 "" "cached in" "recipe $recipe"$'\n'"$longer"
  check "no $name" 77 "" "cached in" "recipe $recipe"$'\n'"$(grep -v "^$name " <<<"$pinned")"
done <<<"$pinned"
check "the versions pinned and another beside" 77 "" "cached in" \
  "recipe $recipe"$'\n'"$pinned"$'\n'"$(head -n 1 <<<"$pinned" | sed 's/ .*/ 2.30.0+dfsg-1/')"
check "another recipe" 77 "" "cached in" "recipe $((recipe + 1))"$'\n'"$pinned"
check "no recipe" 77 "" "cached in" "$pinned"
check "a library short" 77 "" "cached in" "recipe $recipe"$'\n'"$pinned" sdl3/lib/libSDL3.so.0

[ "$failures" -eq 0 ] || { echo "$failures case(s) failed" >&2; exit 1; }
