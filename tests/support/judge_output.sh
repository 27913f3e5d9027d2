# Sourced by the shell tests that run a program case by case and judge what
# it said: `failures` counts the cases that fail, each said with the whole
# output, so that a test ends by checking `failures` once.
failures=0

# judge_output NAME STATUS WANT_STATUS OUTPUT WORDS|"" NOT_WORDS|""
judge_output() {
  local name=$1 status=$2 want=$3 out=$4 words=$5 not_words=${6:-}
  if [ "$status" -ne "$want" ]; then
    echo "FAILED: $name: exit $status, not $want:" >&2
  elif [ -n "$words" ] && ! grep -qF -- "$words" <<<"$out"; then
    echo "FAILED: $name: nothing says \"$words\":" >&2
  elif [ -n "$not_words" ] && grep -qF -- "$not_words" <<<"$out"; then
    echo "FAILED: $name: \"$not_words\" is said:" >&2
  else
    echo "ok: $name"
    return 0
  fi
  echo "$out" >&2
  failures=$((failures + 1))
}
