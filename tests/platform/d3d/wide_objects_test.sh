#!/usr/bin/env bash
# The objects built for a wider instruction set (-mavx2, -mavx512*: the
# files named *_avx*.cpp) define no symbol another object may define too
# (weak or unique, as inline functions, templates and their tables are):
# the linker keeps one copy of such a symbol for the whole program, and a
# copy built for AVX2 would then run on processors without it.
#   wide_objects_test.sh NM LIBRARY
set -euo pipefail
nm=$1
library=$2
wide=$(ar t "$library" | grep -E '_avx[0-9a-z]*\.cpp\.o$' || true)
[ -n "$wide" ] || {
  echo "wide objects test: no *_avx*.cpp object in $library" >&2
  exit 1
}
failed=0
for object in $wide; do
  # Lines "LIBRARY:OBJECT:ADDRESS TYPE SYMBOL"; weak (W, V) or unique (u).
  # Type descriptions ("typeinfo for", which the undefined-behaviour
  # sanitizer makes for function types) are data, the same whatever the
  # instruction set.
  shared=$("$nm" -A -C --defined-only "$library" | grep -F "$library:$object:" |
    awk '$2 ~ /^[WVu]$/ && $3 != "typeinfo" { $1 = ""; print }' || true)
  if [ -n "$shared" ]; then
    echo "wide objects test: $object defines symbols another object may define:" >&2
    echo "$shared" >&2
    failed=1
  else
    echo "wide objects test: $object defines none"
  fi
done
exit "$failed"
