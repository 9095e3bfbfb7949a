#!/usr/bin/env bash
# ./kx commands at once in one checkout, each in a terminal of its own (a
# pseudo-terminal, through script(1)), with Wine environments of their own
# under a scratch folder: while a sample runs, the refusals (usage, an
# unknown sample, a bad setting, a display that cannot be opened), a second
# sample run to its close and a picture of the first leave it running. Then
# the second sample runs again, its window over the first's: the pictures of
# each sample, the first's taken while the other's window lies over it, show
# that sample's own window as a picture of it alone does (the share of its
# background and of the other's), and leave the windows stacked as they were;
# so does the first's close picture, taken under the other's window by its
# own Ctrl-C (exit code 0), and the second's. A picture with a relative file,
# called from a subfolder, lands in that subfolder. No process of the
# environments is left a while after the last command.
#
#   kx_together_test.sh ROOT   (the checkout, built: ./kx test's Windows build)
set -u
root=$1
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/kx-together-test.XXXXXX")
# A subfolder of the checkout, for ./kx called from there.
sub=$(mktemp -d "$root/build/kx-together-test.XXXXXX")
kx_test_state="$work/env"
held=()
. "$here/kx_commands.sh"

# The processes of the scratch environments: every process that names them
# in its environment (their Wine processes, servers and Xvfb).
env_processes() {
  grep -lszF "$work/env" /proc/[0-9]*/environ 2>/dev/null | sed 's,/proc/\([0-9]*\)/environ,\1,'
}

cleanup() {
  local p
  for p in "${held[@]}"; do kill "$p" 2>/dev/null; done
  for p in $(env_processes); do kill -9 "$p" 2>/dev/null; done
  rm -rf "$work" "$sub"
}
trap cleanup EXIT

# run_held NAME SAMPLE: starts ./kx run SAMPLE in the background, in a
# terminal whose keys come from the pipe WORK/NAME.keys, held open; its
# output goes to WORK/NAME.out and its process id to run_pid. (A command
# started in the background of a script has Ctrl-C ignored, and what it
# starts too: the terminal's Ctrl-C is given back its default.)
run_held() {
  local name=$1 sample=$2
  mkfifo "$work/$name.keys"
  sleep 100000 >"$work/$name.keys" &
  held+=($!)
  env --default-signal=INT -u DISPLAY -u KX_DISPLAY KX_WINE_STATE="$work/env" KX_RESULTS="$work/results" \
    script -qefc "cd $(printf %q "$root") && exec ./kx run $sample" /dev/null \
    <"$work/$name.keys" >"$work/$name.out" 2>&1 &
  run_pid=$!
}

# ended_by_ctrl_c NAME PID SAMPLE: Ctrl-C in the run's terminal ends it, its
# sample closed by its window with exit code 0, within 60 s.
ended_by_ctrl_c() {
  local name=$1 pid=$2 sample=$3 i rc=0
  printf '\003' >"$work/$name.keys"
  for ((i = 0; i < 60; i++)); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 1
  done
  if kill -0 "$pid" 2>/dev/null; then
    fail "$name: $sample did not end within 60 s of its Ctrl-C"
    kill "$pid" 2>/dev/null
  fi
  wait "$pid" || rc=$?
  [ "$rc" = 0 ] || fail "$name: ./kx run $sample ended with exit $rc"
  grep -q "$sample closed its window and exited with code 0" "$work/$name.out" ||
    { fail "$name: $sample did not close by its Ctrl-C; it said:"; sed 's/^/    /' "$work/$name.out"; }
}

# What each sample shows most of, its background (docs/pictures).
declare -A background=([draw2d_sample]=404080 [toon_sample]=808080)
other_of() { if [ "$1" = draw2d_sample ]; then echo toon_sample; else echo draw2d_sample; fi; }

# shares FILE SAMPLE: the percentages of FILE near SAMPLE's background and
# near the other sample's, in `own` and `other` (both empty when FILE cannot
# be read). A file is read once.
declare -A shares_read=()
shares() {
  local key="$1 $2"
  if [ -z "${shares_read[$key]:-}" ]; then
    shares_read[$key]=$(python3 "$here/png_colour_share.py" "$1" "${background[$2]}" \
      "${background[$(other_of "$2")]}" | paste -sd ' ')
  fi
  read -r own other <<<"${shares_read[$key]}"
}

# picture_own WHAT FILE SAMPLE ALONE: FILE shows SAMPLE's own window as
# ALONE, a picture of that sample with no window over it, does: within 10
# points as much of its background, and at most 5 points more of the other
# sample's.
picture_own() {
  local what=$1 file=$2 sample=$3 alone=$4 own other own_alone other_alone
  shares "$alone" "$sample"
  own_alone=$own other_alone=$other
  shares "$file" "$sample"
  if [ -z "$own" ] || [ -z "$own_alone" ]; then
    fail "$what: the picture $file or $alone cannot be read"
    return
  fi
  echo "$what: $own % $sample's background, $other % $(other_of "$sample")'s" \
    "(alone: $own_alone %, $other_alone %)"
  if [ "$own_alone" -lt 50 ]; then
    fail "$what: the picture of $sample alone shows only $own_alone % of its background"
  elif [ "$own" -lt $((own_alone - 10)) ] || [ "$other" -gt $((other_alone + 5)) ]; then
    fail "$what: not $sample's own window: $own % of its background (alone $own_alone %)," \
      "$other % of $(other_of "$sample")'s (alone $other_alone %)"
  fi
}

# windows_shown N: the windows that display :N shows (mapped), from the top of
# the stacking order down (xwininfo lists the root's children so), one
# "PROGRAM ID AREA" a line.
windows_shown() {
  local id program w h
  DISPLAY=":$1" xwininfo -root -children 2>/dev/null |
    sed -n 's/^ *\(0x[0-9a-f]*\) .*("\([^"]*\)" "[^"]*")  *\([0-9]*\)x\([0-9]*\)+.*/\1 \2 \3 \4/p' |
    while read -r id program w h; do
      DISPLAY=":$1" xwininfo -id "$id" 2>/dev/null | grep -q "Map State: IsViewable" &&
        echo "$program $id $((w * h))"
    done
}

# lies_under LIST PROGRAM OTHER: in LIST (windows_shown), PROGRAM's largest
# window is below OTHER's.
lies_under() {
  awk -v low="$2" -v high="$3" '
    $1 == low && $3 > low_area { low_area = $3; low_at = NR }
    $1 == high && $3 > high_area { high_area = $3; high_at = NR }
    END { exit !(low_at && high_at && low_at > high_at) }' <<<"$1"
}

# The first sample.
run_held first draw2d_sample
first=$run_pid

# Its window: a picture of it can be taken.
shown=0
for ((i = 0; i < 180; i++)); do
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
  # Past the displays that ./kx's environments take (:50 to :150).
  display=151
  while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
  expect display 1 env DISPLAY=":$display" ./kx run draw2d_sample
  expect same 2 env KX_RUN_SECONDS=3 ./kx run draw2d_sample
  expect second 0 env KX_RUN_SECONDS=5 ./kx run toon_sample
  grep -q "toon_sample closed its window and exited with code 0" "$work/second.out" ||
    fail "the second sample did not close by itself: $(tail -n 3 "$work/second.out")"
  expect picture 0 ./kx picture "$work/first.png"
  [ -s "$work/first.png" ] || fail "./kx picture wrote no picture"
  run_display=$(sed -n 's/.*private Xvfb display :\([0-9]*\)\..*/\1/p' "$work/first.out" | head -n 1)

  # The second sample again, in the background: its window lies over the
  # first's. Its pictures are taken until it has drawn its background.
  run_held third toon_sample
  third=$run_pid
  drawn=0
  for ((i = 0; i < 180; i++)); do
    kill -0 "$third" 2>/dev/null || break
    if kx third-shown ./kx picture toon_sample "$work/third-shown-$i.png"; then
      shares "$work/third-shown-$i.png" toon_sample
      if [ "${own:-0}" -ge 50 ]; then
        drawn=1
        shown_file="$work/third-shown-$i.png"
        break
      fi
    fi
    sleep 1
  done
  if [ "$drawn" = 0 ]; then
    fail "the second sample, run again, never showed its background; it said:"
    sed 's/^/    /' "$work/third.out"
  fi
fi

# The first sample still runs, and ends by its own Ctrl-C, which takes its
# close picture while the second's window lies over it.
if [ "$shown" = 1 ] && ! kill -0 "$first" 2>/dev/null; then
  fail "the first sample ended meanwhile; it said:"
  sed 's/^/    /' "$work/first.out"
  wait "$first"
elif [ "${drawn:-0}" = 1 ]; then
  stacking=$(windows_shown "$run_display")
  lies_under "$stacking" draw2d_sample.exe toon_sample.exe ||
    fail "draw2d_sample's window does not lie under toon_sample's: $(paste -sd ' ' <<<"$stacking")"
  expect covered 0 ./kx picture draw2d_sample "$work/covered.png"
  picture_own "a picture of draw2d_sample under toon_sample" "$work/covered.png" draw2d_sample "$work/first.png"
  [ "$(windows_shown "$run_display")" = "$stacking" ] ||
    fail "the picture changed the stacking of the windows: before $(paste -sd ' ' <<<"$stacking")," \
      "after $(windows_shown "$run_display" | paste -sd ' ')"
  ended_by_ctrl_c first "$first" draw2d_sample
  picture_own "draw2d_sample's close picture under toon_sample" \
    "$work/results/draw2d_sample-run.png" draw2d_sample "$work/first.png"
elif [ "$shown" = 1 ]; then
  ended_by_ctrl_c first "$first" draw2d_sample
else
  kill "$first" 2>/dev/null
  wait "$first"
fi

# The second sample alone: ./kx picture with a relative file, called from a
# subfolder of the checkout, writes it there; then its close picture.
if [ -n "${third:-}" ] && kill -0 "$third" 2>/dev/null; then
  if [ "${drawn:-0}" = 1 ]; then
    name=$(basename "$sub").png
    if kx_in "$sub" relative ../../kx picture toon_sample "$name" && [ -s "$sub/$name" ]; then
      picture_own "toon_sample's picture over draw2d_sample" "$shown_file" toon_sample "$sub/$name"
    else
      fail "./kx picture toon_sample $name, called from $sub, did not write it there: $(tail -n 3 "$work/relative.out")"
    fi
    for wrong in "$root/$name" "$root/build/$name"; do
      [ -e "$wrong" ] && { fail "./kx picture wrote $wrong"; rm -f "$wrong"; }
    done
  fi
  ended_by_ctrl_c third "$third" toon_sample
  [ "${drawn:-0}" = 1 ] && [ -s "$sub/${name:-}" ] &&
    picture_own "toon_sample's close picture" "$work/results/toon_sample-run.png" \
      toon_sample "$sub/$name"
elif [ -n "${third:-}" ]; then
  fail "the second sample, run again, ended early; it said:"
  sed 's/^/    /' "$work/third.out"
  wait "$third"
fi

# Nothing of the environments is left a while after the last command has
# ended: they end by themselves.
left=""
for ((i = 0; i < 60; i++)); do
  left=$(env_processes | sort -u | paste -sd ' ')
  [ -z "$left" ] && break
  sleep 1
done
[ -z "$left" ] || fail "processes of the environments left: $(for p in $left; do ps -o pid=,comm= -p "$p"; done | paste -sd ',')"

echo "kx_together_test: $commands ./kx commands beside the first sample (its picture polled among them)," \
  "$failures failed"
[ "$failures" = 0 ]
