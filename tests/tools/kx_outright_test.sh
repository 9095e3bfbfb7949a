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
#      sample as Ctrl-C does and exits with 143); the environment ends by
#      itself a while after the sample run by hand has closed.
#   3. Everything of a ./kx run killed at once, the environment then started
#      by a sample run by hand: no ./kx command's end stops it, and ./kx stop
#      does.
#
# Its ./kx commands keep their pictures in its scratch folder (KX_RESULTS):
# the close pictures of the user's ./kx run in the build are left as they
# were.
#
#   kx_outright_test.sh ROOT   (the checkout, built: ./kx test's Windows build)
set -u
root=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/kx-outright-test.XXXXXX")
base="$work/wine env"
run_state="$base-run"
kx_test_state=$base
run_script=""
. "$(dirname "${BASH_SOURCE[0]}")/kx_commands.sh"

# The processes of the scratch environments: every process that names them
# in its environment (their Wine processes, servers and Xvfb, the programs
# run by hand).
env_processes() {
  grep -lszF "$base" /proc/[0-9]*/environ 2>/dev/null | sed 's,/proc/\([0-9]*\)/environ,\1,'
}

# programs_running NAME: a Windows program NAME runs in the samples'
# environment.
programs_running() {
  local p
  for p in $(grep -lszxF "WINEPREFIX=$run_state/prefix" /proc/[0-9]*/environ | sed 's,/proc/\([0-9]*\)/environ,\1,'); do
    tr '\0' ' ' <"/proc/$p/cmdline" 2>/dev/null | grep -qiF "$1" && return 0
  done
  return 1
}

# server_running: the samples' environment has a wineserver.
server_running() {
  local p
  for p in $(pgrep '^wineserver'); do
    grep -qszxF "WINEPREFIX=$run_state/prefix" "/proc/$p/environ" && return 0
  done
  return 1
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
  env -u DISPLAY -u KX_DISPLAY KX_WINE_STATE="$base" KX_RESULTS="$work/results" \
    script -qefc "cd $(printf %q "$root") && exec ./kx run $1" /dev/null </dev/null >"$work/run.out" 2>&1 &
  run_script=$!
  shown "$1" || { fail "./kx run $1 never showed its window; it said:"; sed 's/^/    /' "$work/run.out"; return 1; }
  run_kx=$(pgrep -P "$run_script" | head -n 1)
}

# by_hand SAMPLE: runs SAMPLE in the samples' environment as a program run by
# hand (tools/wine-run, no ./kx); true once its window shows.
by_hand() {
  (cd "$root/build/win/samples/$1" && env -u DISPLAY -u KX_DISPLAY KX_WINE_STATE="$base" KX_WINE_SEAT=run \
    setsid "$root/tools/wine-run" "./$1.exe" </dev/null >"$work/hand.out" 2>&1 &)
  shown "$1" || { fail "$1 run by hand never showed its window; it said:"; sed 's/^/    /' "$work/hand.out"; return 1; }
}

# close_by_hand SAMPLE: sends SAMPLE's window WM_CLOSE by hand and waits
# (30 s at most) until it has gone.
close_by_hand() {
  local i
  env -u DISPLAY -u KX_DISPLAY KX_WINE_STATE="$base" KX_WINE_SEAT=run \
    "$root/tools/wine-run" "$root/build/win/tools/kx_window_picture.exe" --program "$1.exe" --close-only \
    </dev/null >/dev/null 2>&1
  for ((i = 0; i < 300; i++)); do
    programs_running "$1.exe" || return 0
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

# gone WHEN: nothing of the environments runs (within 60 s: an environment
# ends by itself a while after its last program).
gone() {
  local i
  for ((i = 0; i < 60; i++)); do
    alive || return 0
    sleep 1
  done
  fail "$1: processes of the environments left: $(for p in $(env_processes); do ps -o pid=,comm= -p "$p"; done | paste -sd ',')"
}

# The close pictures the user's ./kx run keeps, as they were before the test
# (a test never writes where a user's command keeps its results).
user_pictures() {
  local sample
  for sample in obj2d_sample bones_sample; do
    stat -c "%n %s %Y" "$root/build/win/samples/$sample/$sample-run.png" 2>/dev/null || echo "$sample none"
  done
}
pictures_before=$(user_pictures)

# 1. ./kx run killed outright.
if run_start obj2d_sample; then
  kill -KILL "$run_kx"
  expect same 2 ./kx run obj2d_sample
  said same 'obj2d_sample already runs'
  said same 'end it with \./kx stop'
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
  gone "after the last program of the environment ended"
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
    server_running ||
      fail "an environment started by hand was stopped by a ./kx command's end"
    expect last 0 ./kx stop
    said last 'stopping the Wine environment'
    gone "after ./kx stop"
  fi
fi

[ "$(user_pictures)" = "$pictures_before" ] ||
  fail "the test's ./kx commands wrote the user's pictures: before $pictures_before, after $(user_pictures)"

echo "kx_outright_test: $failures failed"
[ "$failures" = 0 ]
