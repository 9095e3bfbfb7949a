#!/usr/bin/env bash
# What a ./kx command ended outright leaves, programs run by hand in the
# samples' environment, and ./kx stop; the environments live in a scratch
# folder whose path holds a space.
#   1. ./kx run killed outright (SIGKILL to the script alone): its sample runs
#      on and keeps its name (a second ./kx run of it is refused, ./kx picture
#      finds it), another sample runs to its close beside it, and ./kx stop
#      ends it, says so and leaves nothing running.
#   2. A sample run by hand in the environment that a ./kx run started keeps
#      the environment up when that ./kx run ends (by SIGTERM: it closes its
#      sample as Ctrl-C does and exits with 143); the last one out (the
#      sample run by hand) stops it.
#   3. Everything of a ./kx run killed at once, the environment then started
#      by a sample run by hand: it is not ./kx's, so no ./kx command's end
#      stops it, and ./kx stop does.
#
# Its samples are none of kx_together_test's: the two run side by side, and
# a ./kx run of a sample replaces that sample's close picture in the build.
#
#   kx_outright_test.sh ROOT   (the checkout, built: ./kx test's Windows build)
set -u
root=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/kx-outright-test.XXXXXX")
base="$work/wine env"
run_state="$base-run"
kx_test_state=$base
run_script=""
. "$root/tools/wine-env.sh"
. "$(dirname "${BASH_SOURCE[0]}")/kx_commands.sh"

# The processes of the scratch environments: their Wine processes (by
# prefix), their Xvfb servers and the programs run by hand.
env_processes() {
  grep -lszF "WINEPREFIX=$base" /proc/[0-9]*/environ 2>/dev/null | sed 's,/proc/\([0-9]*\)/environ,\1,'
  cat "$work"/xvfb.pids 2>/dev/null
}

# xvfb_note: notes the samples' Xvfb, to be found even once its state is gone.
xvfb_note() {
  local pid
  pid=$(cat "$run_state/xvfb.pid" 2>/dev/null) && kill -0 "$pid" 2>/dev/null && echo "$pid" >>"$work/xvfb.pids"
}

alive() {
  local p
  for p in $(env_processes); do
    kill -0 "$p" 2>/dev/null && return 0
  done
  return 1
}

cleanup() {
  local p
  [ -z "$run_script" ] || kill -9 "$run_script" 2>/dev/null
  for p in $(env_processes); do kill -9 "$p" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

# said NAME PATTERN: what the command NAME said matches the pattern (ERE).
said() {
  grep -qE -- "$2" "$work/$1.out" || { fail "$1 did not say /$2/; it said:"; sed 's/^/    /' "$work/$1.out"; }
}

# run_start SAMPLE: ./kx run SAMPLE in a terminal of its own, in the
# background (the script's pid in run_script, the ./kx process in run_kx);
# true once its window shows.
run_start() {
  env -u DISPLAY -u KX_DISPLAY KX_WINE_STATE="$base" \
    script -qefc "cd $(printf %q "$root") && exec ./kx run $1" /dev/null </dev/null >"$work/run.out" 2>&1 &
  run_script=$!
  shown "$1" || { fail "./kx run $1 never showed its window; it said:"; sed 's/^/    /' "$work/run.out"; return 1; }
  run_kx=$(pgrep -P "$run_script" -f 'kx run')
  xvfb_note
}

# by_hand SAMPLE: runs SAMPLE in the samples' environment as a program run by
# hand (tools/wine-run, no ./kx); true once its window shows.
by_hand() {
  (cd "$root/build/win/samples/$1" && env -u DISPLAY -u KX_DISPLAY KX_WINE_STATE="$base" KX_WINE_SEAT=run \
    setsid "$root/tools/wine-run" "./$1.exe" </dev/null >"$work/hand.out" 2>&1 &)
  shown "$1" || { fail "$1 run by hand never showed its window; it said:"; sed 's/^/    /' "$work/hand.out"; return 1; }
  xvfb_note
}

# close_by_hand SAMPLE: sends SAMPLE's window WM_CLOSE by hand and waits
# (30 s at most) until it has gone.
close_by_hand() {
  local i
  env -u DISPLAY -u KX_DISPLAY KX_WINE_STATE="$base" KX_WINE_SEAT=run \
    "$root/tools/wine-run" "$root/build/win/tools/kx_window_picture.exe" --program "$1.exe" --close-only \
    </dev/null >/dev/null 2>&1
  for ((i = 0; i < 300; i++)); do
    kx_wine_programs "$run_state" | grep -qiF " $1.exe" || return 0
    sleep 0.1
  done
  fail "$1 run by hand did not close"
}

# shown SAMPLE: waits (3 minutes at most) until a picture of SAMPLE's window
# can be taken.
shown() {
  local i
  for ((i = 0; i < 180; i++)); do
    kx shown ./kx picture "$1" "$work/shown.png" && return 0
    sleep 1
  done
  return 1
}

# gone WHEN: nothing of the environments runs (within 30 s).
gone() {
  local i
  for ((i = 0; i < 30; i++)); do
    alive || return 0
    sleep 1
  done
  fail "$1: processes of the environments left: $(for p in $(env_processes); do ps -o pid=,comm= -p "$p"; done | paste -sd ',')"
}

# 1. ./kx run killed outright.
if run_start obj2d_sample; then
  kill -KILL "$run_kx"
  expect same 2 ./kx run obj2d_sample
  said same 'obj2d_sample already runs'
  expect picture 0 ./kx picture obj2d_sample "$work/orphan.png"
  said picture "saved obj2d_sample's window \([0-9]+x[0-9]+\) as $work/orphan.png"
  expect beside 0 env KX_RUN_SECONDS=08 ./kx run bones_sample
  said beside 'closes by WM_CLOSE in 8 s'
  said beside 'bones_sample closed its window and exited with code 0'
  expect still 0 ./kx picture obj2d_sample "$work/still.png"
  expect stop 0 ./kx stop
  said stop 'obj2d_sample'
  gone "after ./kx stop"
  expect none 1 ./kx picture
  expect again 0 ./kx stop
  said again 'nothing of this checkout runs'
fi
wait "$run_script" 2>/dev/null
run_script=""

# 2. A sample run by hand in the environment of a ./kx run; SIGTERM to ./kx.
if run_start obj2d_sample && by_hand bones_sample; then
  kill -TERM "$run_kx"
  rc=0
  wait "$run_script" || rc=$?
  run_script=""
  [ "$rc" = 143 ] || fail "./kx run ended by SIGTERM exited with $rc (expected 143)"
  grep -q 'obj2d_sample closed its window and exited with code 0' "$work/run.out" ||
    { fail "./kx run did not close its sample on SIGTERM; it said:"; sed 's/^/    /' "$work/run.out"; }
  expect hand 0 ./kx picture bones_sample "$work/hand.png"
  close_by_hand bones_sample
  gone "after the last program of the environment that ./kx started ended"
fi

# 3. A ./kx run killed with everything of it; the environment then started by
# hand.
if run_start obj2d_sample; then
  kill -KILL "$run_kx" "$run_script"
  { wait "$run_script"; } 2>/dev/null
  run_script=""
  for p in $(env_processes); do kill -KILL "$p" 2>/dev/null; done
  if by_hand bones_sample; then
    expect use 0 ./kx picture bones_sample "$work/use.png"
    close_by_hand bones_sample
    sleep 2
    kx_wineserver_pid "$run_state" >/dev/null ||
      fail "an environment started by hand was stopped by a ./kx command's end"
    expect last 0 ./kx stop
    said last 'stopping the Wine environment'
    gone "after ./kx stop"
  fi
fi

echo "kx_outright_test: $failures failed"
[ "$failures" = 0 ]
