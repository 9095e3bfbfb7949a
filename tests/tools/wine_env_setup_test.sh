#!/usr/bin/env bash
# A Wine environment's first set-up cut short, then a program run in it: the
# set-up is made again and the program passes. The environment lives in a
# scratch folder whose path holds a space. Cuts, each where the set-up really
# is at that moment (found among the running processes):
#   - Ctrl-C of ./kx while wineboot fills the prefix (./kx ends the process
#     group of the command with SIGTERM and then stops the environment that
#     it started);
#   - SIGKILL to the command's group while localedef writes the locale;
#   - everything of the environment killed at once (a power cut) while the
#     registry, with the font names, is imported: the import is done in the
#     wineserver's memory and not yet written out (a stand-in for `wine`
#     holds the set-up there, so that the cut cannot miss a short import);
#   - everything killed at once the moment the set-up is marked done (a
#     stand-in holds the program that follows): what it marked done must be
#     on disk.
# After each cut the set-up is not marked done; after the run that follows
# the last cut of a scenario, the program (which needs the Japanese code
# page) and a test that reads files of a Japanese folder name (which needs
# the private locale whole) have passed, and the prefix holds the font names.
#
#   wine_env_setup_test.sh ROOT TEST_PROGRAM JAPANESE_NAMES_PROGRAM
#     (the checkout; lib_init_test.exe; movie_scene_test.exe)
set -u
root=$1
program=$2
japanese=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/kx-wine-env-setup-test.XXXXXX")
state="$work/env with space"
failures=0

fail() {
  failures=$((failures + 1))
  echo "FAILED: $*"
}

# env_processes: the processes of the scratch environment: every process
# that names it in its environment (its Wine processes, its servers).
env_processes() {
  grep -lszF "$state" /proc/[0-9]*/environ 2>/dev/null | sed 's,/proc/\([0-9]*\)/environ,\1,'
}

# env_stop: the scratch environment's Wine processes and Xvfb ended (the
# wineserver writes the registry out as it ends).
env_stop() {
  local p
  WINEPREFIX="$state/prefix" timeout 10 wineserver -k 2>/dev/null
  WINEPREFIX="$state/prefix" timeout 10 wineserver -w 2>/dev/null
  for p in $(env_processes); do kill "$p" 2>/dev/null; done
}

cleanup() {
  local p
  for p in $(env_processes); do kill -9 "$p" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

# start [ENV...]: the program run in the environment by tools/wine-run, in a
# process group of its own (as ./kx starts its commands); its pid goes to
# `command`. start_japanese: the test of Japanese file names, so.
start() {
  env -u DISPLAY -u KX_DISPLAY -u KX_WINE_SEAT KX_WINE_STATE="$state" "$@" \
    setsid "$root/tools/wine-run" --test "$program" '--gtest_filter=ExeFolderFromPath.*' \
    </dev/null >>"$work/out" 2>&1 &
  command=$!
}
start_japanese() {
  env -u DISPLAY -u KX_DISPLAY -u KX_WINE_SEAT KX_WINE_STATE="$state" \
    setsid "$root/tools/wine-run" --test "$japanese" \
    '--gtest_filter=MovieScenePlay.LoadsEveryKindOfTrackWithTheFilesItNames' </dev/null >>"$work/out" 2>&1 &
  command=$!
}

# The stand-in for `wine` (first in PATH): the real one, and after the
# set-up's registry import it marks WORK/imported and holds for a while.
mkdir -p "$work/bin"
cat >"$work/bin/wine" <<STANDIN
#!/usr/bin/env bash
$(command -v wine) "\$@"
rc=\$?
if [ "\$1" = regedit ]; then touch "$work/imported"; sleep 60; fi
exit \$rc
STANDIN
chmod +x "$work/bin/wine"

# Another stand-in holds the program a while before it starts. The set-up
# is done by then: the cut as it is marked done cannot come too late, after
# the program has run and the command has ended.
mkdir -p "$work/hold"
cat >"$work/hold/wine" <<STANDIN
#!/usr/bin/env bash
if [ "\$1" = "$program" ]; then sleep 60; fi
exec $(command -v wine) "\$@"
STANDIN
chmod +x "$work/hold/wine"

# at PATTERN: waits (120 s at most) until a process of the environment runs
# whose command line holds PATTERN ("imported": until the stand-in has marked
# the import; "done": until the set-up is marked done); false when the
# command ended first.
at() {
  local i pid
  for ((i = 0; i < 6000; i++)); do
    [ "$1" != imported ] || [ ! -e "$work/imported" ] || return 0
    [ "$1" != done ] || [ ! -e "$state/prefix.ready" ] || return 0
    for pid in $(pgrep -if -- "$1"); do
      grep -qszF "$state/" "/proc/$pid/cmdline" && return 0
      grep -qszxF "WINEPREFIX=$state/prefix" "/proc/$pid/environ" && return 0
    done
    kill -0 "$command" 2>/dev/null || return 1
    sleep 0.02
  done
  return 1
}

# filling: waits (60 s at most) until wineboot has begun to put the system's
# files in the prefix: a cut before that leaves nothing half-made.
filling() {
  local i
  for ((i = 0; i < 3000; i++)); do
    [ -n "$(ls -A "$state/prefix/drive_c/windows/system32" 2>/dev/null)" ] && return 0
    kill -0 "$command" 2>/dev/null || return 1
    sleep 0.02
  done
  return 1
}

# cut NAME PATTERN HOW [ENV...]: starts the program (with ENV) and cuts its
# set-up short when PATTERN runs (or, for "imported", once the stand-in has
# marked the import): "term" (SIGTERM to its group, then the environment stopped),
# "group" (SIGKILL to its group)
# or "all" (SIGKILL to every process of the environment and to the group).
cut() {
  local name=$1 pattern=$2 how=$3 p
  shift 3
  start "$@"
  if ! at "$pattern" || { [ "$pattern" = wineboot ] && ! filling; }; then
    fail "$name: the set-up never reached $pattern; the command said:"
    sed 's/^/    /' "$work/out"
    kill -9 -- "-$command" 2>/dev/null
    return
  fi
  case $how in
    term)
      kill -TERM -- "-$command"
      env_stop
      ;;
    group) kill -KILL -- "-$command" ;;
    all)
      kill -STOP -- "-$command" 2>/dev/null
      for p in $(env_processes); do kill -KILL "$p" 2>/dev/null; done
      kill -KILL -- "-$command" 2>/dev/null
      ;;
  esac
  wait "$command" 2>/dev/null
  [ "$pattern" = done ] || [ ! -e "$state/prefix.ready" ] ||
    fail "$name: the set-up cut short is marked done"
}

# passes NAME: the program and the test of Japanese file names run in the
# environment and pass, and the prefix holds the font names that the set-up
# imports.
passes() {
  local rc=0 run
  for run in start start_japanese; do
    : >"$work/out"
    $run
    wait "$command" || rc=$?
    if [ "$rc" != 0 ]; then
      fail "$1: $run after the cut ended with exit $rc; it said:"
      sed 's/^/    /' "$work/out"
    fi
  done
  env_stop
  grep -q '"MS UI Gothic"="IPAPGothic"' "$state/prefix/user.reg" 2>/dev/null ||
    fail "$1: the prefix has no font names"
}

# stop_env: the environment ended and removed, for the next scenario.
stop_env() {
  env_stop
  local p
  for p in $(env_processes); do kill -9 "$p" 2>/dev/null; done
  rm -rf "$state"
}

: >"$work/out"
cut "Ctrl-C during wineboot" 'wineboot' term
passes "Ctrl-C during wineboot"
stop_env

: >"$work/out"
cut "SIGKILL during localedef" 'localedef' group
cut "a power cut during the registry import" imported all PATH="$work/bin:$PATH"
passes "a power cut during the registry import"
stop_env

: >"$work/out"
cut "a power cut as the set-up is marked done" done all PATH="$work/hold:$PATH"
passes "a power cut as the set-up is marked done"
stop_env

echo "wine_env_setup_test: $failures failed"
[ "$failures" = 0 ]
