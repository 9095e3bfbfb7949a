#!/usr/bin/env bash
# ./kx commands at once in one checkout, each in a terminal of its own (a
# pseudo-terminal, through script(1)), with Wine environments of their own
# under a scratch folder: while a sample runs, the refusals (usage, an
# unknown sample, a bad setting, a display that cannot be opened), a second
# sample run to its close and a picture of the first leave it running; it
# then ends by its own Ctrl-C with exit code 0, and no process of the
# environments is left.
#
#   kx_together_test.sh ROOT   (the checkout, built: ./kx test's Windows build)
set -u
root=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/kx-together-test.XXXXXX")
failures=0
held=""

fail() {
  failures=$((failures + 1))
  echo "FAILED: $*"
}

# The processes of the scratch environments: their Wine processes (by
# prefix) and their Xvfb servers (by the displays they were given).
env_processes() {
  local p displays
  grep -lszF "WINEPREFIX=$work/env" /proc/[0-9]*/environ 2>/dev/null | sed 's,/proc/\([0-9]*\)/environ,\1,'
  displays=$(cat "$work"/displays 2>/dev/null | sort -u)
  for p in $(pgrep -x Xvfb); do
    for d in $displays; do
      tr '\0' ' ' <"/proc/$p/cmdline" 2>/dev/null | grep -q "^Xvfb :$d " && echo "$p"
    done
  done
}

cleanup() {
  [ -n "$held" ] && kill "$held" 2>/dev/null
  local p
  for p in $(env_processes); do kill -9 "$p" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

# kx NAME COMMAND...: runs COMMAND (./kx ...) in a terminal of its own and
# waits, 5 minutes at most (then its status is 124); its output goes to
# WORK/NAME.out, its exit status is returned.
kx() {
  local name=$1 rc=0
  shift
  env -u DISPLAY -u KX_DISPLAY KX_WINE_STATE="$work/env" timeout -k 10 300 \
    script -qefc "cd $(printf %q "$root") && exec $(printf '%q ' "$@")" /dev/null \
    </dev/null >"$work/$name.out" 2>&1 || rc=$?
  commands=$((commands + 1))
  return "$rc"
}
commands=0

# expect NAME RC COMMAND...: the command ends with RC.
expect() {
  local name=$1 want=$2 rc=0
  shift 2
  kx "$name" "$@" || rc=$?
  if [ "$rc" != "$want" ]; then
    fail "$name: exit $rc (expected $want); it said:"
    sed 's/^/    /' "$work/$name.out"
  fi
}

# The first sample, in a terminal whose keys come from a pipe held open. (A
# command started in the background of a script has Ctrl-C ignored, and
# what it starts too: the terminal's Ctrl-C is given back its default.)
mkfifo "$work/first.keys"
sleep 100000 >"$work/first.keys" &
held=$!
env --default-signal=INT -u DISPLAY -u KX_DISPLAY KX_WINE_STATE="$work/env" \
  script -qefc "cd $(printf %q "$root") && exec ./kx run draw2d_sample" /dev/null \
  <"$work/first.keys" >"$work/first.out" 2>&1 &
first=$!

# Its window: a picture of it can be taken.
shown=0
for ((i = 0; i < 180; i++)); do
  [ -f "$work/env-run/display" ] && cat "$work/env-run/display" >>"$work/displays"
  if kill -0 "$first" 2>/dev/null && kx wait ./kx picture "$work/first-shown.png"; then
    shown=1
    break
  fi
  kill -0 "$first" 2>/dev/null || break
  sleep 1
done
if [ "$shown" = 0 ]; then
  fail "the first sample never showed its window; it said:"
  sed 's/^/    /' "$work/first.out"
else
  expect usage 2 ./kx run
  expect unknown 2 ./kx run nosuch
  expect setting 2 env KX_RUN_SECONDS=abc ./kx run draw2d_sample
  display=97
  while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
  expect display 1 env DISPLAY=":$display" ./kx run draw2d_sample
  expect same 2 env KX_RUN_SECONDS=3 ./kx run draw2d_sample
  expect second 0 env KX_RUN_SECONDS=5 ./kx run toon_sample
  grep -q "toon_sample closed its window and exited with code 0" "$work/second.out" ||
    fail "the second sample did not close by itself: $(tail -n 3 "$work/second.out")"
  expect picture 0 ./kx picture "$work/first.png"
  [ -s "$work/first.png" ] || fail "./kx picture wrote no picture"

  # The first sample still runs, and ends by its own Ctrl-C.
  if ! kill -0 "$first" 2>/dev/null; then
    fail "the first sample ended meanwhile; it said:"
    sed 's/^/    /' "$work/first.out"
  else
    printf '\003' >"$work/first.keys"
  fi
fi
rc=0
for ((i = 0; i < 60 && rc == 0; i++)); do
  kill -0 "$first" 2>/dev/null || break
  sleep 1
done
if kill -0 "$first" 2>/dev/null; then
  fail "the first sample did not end within 60 s of its Ctrl-C"
  kill "$first" 2>/dev/null
fi
wait "$first" || rc=$?
if [ "$shown" = 1 ]; then
  [ "$rc" = 0 ] || fail "the first ./kx run ended with exit $rc"
  grep -q "draw2d_sample closed its window and exited with code 0" "$work/first.out" ||
    { fail "the first sample did not close by its Ctrl-C; it said:"; sed 's/^/    /' "$work/first.out"; }
fi

# Nothing of the environments is left once the last command has ended.
left=""
for ((i = 0; i < 20; i++)); do
  left=$(env_processes | sort -u | paste -sd ' ')
  [ -z "$left" ] && break
  sleep 1
done
[ -z "$left" ] || fail "processes of the environments left: $(for p in $left; do ps -o pid=,comm= -p "$p"; done | paste -sd ',')"

echo "kx_together_test: $commands ./kx commands beside the first sample (its picture polled among them)," \
  "$failures failed"
[ "$failures" = 0 ]
