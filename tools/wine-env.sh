# Shared by tools/wine-run and ./kx: prepares the private Wine environment that
# every Windows program of the build runs in, and tears it down again.
#   - its own prefix, so nothing of the user's Wine set-up leaks in;
#   - a private ja_JP.UTF-8 locale: code page 932 for the library's Shift-JIS
#     texts, and Japanese file names that resolve on disk as UTF-8;
#   - an ALSA null device, so DirectSound and DirectMusic start with no sound card;
#   - a persistent wineserver, started detached so that nothing inherits the
#     caller's pipes (CTest would otherwise wait for Wine's services forever);
#   - an Xvfb display at 1280x1024x24 unless a display is given;
#   - the Japanese face names that programs and dialogs ask for, mapped to the
#     IPA fonts that ./kx installs (Wine has no font of those names, and its
#     fallback has no Japanese glyphs: every such text would show as boxes).

# The prefix's set-up steps. "prefix.ready" holds the version they were made
# with, so a prefix made by older steps is set up again (each step may run
# twice). Bump it whenever kx_wine_prefix_setup changes.
kx_wine_prefix_version=2

# Face name the programs ask for -> installed face (fonts-ipafont-mincho,
# fonts-ipafont-gothic), full-width and ASCII spellings; Wine's Japanese
# dialog font ("MS Shell Dlg" there) is "MS UI Gothic".
kx_wine_font_map=(
  "ＭＳ 明朝=IPAMincho"      "MS Mincho=IPAMincho"
  "ＭＳ Ｐ明朝=IPAPMincho"   "MS PMincho=IPAPMincho"
  "ＭＳ ゴシック=IPAGothic"  "MS Gothic=IPAGothic"
  "ＭＳ Ｐゴシック=IPAPGothic" "MS PGothic=IPAPGothic"
  "MS UI Gothic=IPAPGothic"
)

# The state folder of the environment programs run in. KX_WINE_SEAT names a
# further environment beside it, with a prefix, wineserver and display of its
# own: the smoke runs use "smoke", so that nothing else's windows come near
# theirs; the tests that go full screen use "fullscreen", since a full-screen
# device is deactivated whenever another program's window takes the
# foreground.
kx_wine_state_default() {
  local root
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  echo "${KX_WINE_STATE:-$root/build/wine-env}${KX_WINE_SEAT:+-$KX_WINE_SEAT}"
}

# kx_wine_export STATE: sets the environment that Wine runs with; the locale is
# given to wine alone (env LC_ALL=ja_JP.UTF-8 wine ...), since the shell itself
# has no such locale.
kx_wine_export() {
  local state=$1
  export WINEPREFIX="$state/prefix"
  export WINEDEBUG=${WINEDEBUG:--all}
  # No Mono or Gecko installer prompts on a machine without network.
  export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
  export LOCPATH="$state/locale"
  export HOME="$state/home"
  if [ -n "${KX_DISPLAY:-}" ]; then
    export DISPLAY="$KX_DISPLAY"
  elif [ -f "$state/display" ]; then
    export DISPLAY=":$(cat "$state/display")"
  fi
}

kx_xvfb_alive() {
  local state=$1
  [ -f "$state/xvfb.pid" ] && [ -f "$state/display" ] &&
    kill -0 "$(cat "$state/xvfb.pid")" 2>/dev/null &&
    [ -S "/tmp/.X11-unix/X$(cat "$state/display")" ]
}

kx_xvfb_start() {
  local state=$1 n
  for n in $(seq 50 150); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
    setsid Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp </dev/null >/dev/null 2>&1 9>&- &
    local pid=$! i
    echo "$pid" >"$state/xvfb.pid"
    echo "$n" >"$state/display"
    for i in $(seq 1 100); do
      # Environments made at the same time may start servers for the same
      # display: it is this one's only when its server holds the lock.
      [ -S "/tmp/.X11-unix/X$n" ] && [ "$(tr -d ' \n' <"/tmp/.X$n-lock" 2>/dev/null)" = "$pid" ] && return 0
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
  done
  echo "wine-env: could not start Xvfb" >&2
  return 1
}

# kx_wine_prefix_setup STATE: the prefix's first start and its settings, with
# the environment exported; every step may run again on a set-up prefix.
kx_wine_prefix_setup() {
  local state=$1 entry reg="$state/prefix-setup.reg"
  setsid env LC_ALL=ja_JP.UTF-8 wine cmd /c exit </dev/null >/dev/null 2>&1 9>&- || true
  {
    printf 'Windows Registry Editor Version 5.00\r\n\r\n'
    # A crash prints its backtrace and ends the process; Wine's crash dialog
    # would wait for a click that never comes.
    printf '[HKEY_CURRENT_USER\\Software\\Wine\\WineDbg]\r\n"ShowCrashDialog"=dword:00000000\r\n\r\n'
    printf '[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]\r\n'
    for entry in "${kx_wine_font_map[@]}"; do
      printf '"%s"="%s"\r\n' "${entry%%=*}" "${entry#*=}"
    done
  } | { printf '\xff\xfe'; iconv -f UTF-8 -t UTF-16LE; } >"$reg"
  # Regedit reads a UTF-16 file whatever the code page, so the Japanese value
  # names arrive as written.
  setsid env LC_ALL=ja_JP.UTF-8 wine regedit /S "Z:$(cd "$state" && pwd | tr / '\\')\\prefix-setup.reg" \
    </dev/null >/dev/null 2>&1 9>&- || { echo "wine-env: could not import $reg" >&2; return 1; }
}

# --- The ./kx commands that use an environment ---------------------------
# Several ./kx commands may use one environment at once (a sample and the
# tests, two samples, a picture of one). Each holds an entry in STATE/users
# while it runs: a file named by its process id that holds the process's
# start time (so that the entry of a command killed outright is not taken
# for a later process of the same id) and what it runs. An environment that
# ./kx started (STATE/kx-started) is stopped by the last of them to end; one
# started by anything else (a CTest run by hand) is left as it is.

# kx_proc_start PID: the process's start time in clock ticks since boot
# (field 22 of /proc/PID/stat, read after the command name, which may hold
# spaces); nothing, and false, when there is no such process.
kx_proc_start() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  stat=${stat##*) }
  set -- $stat
  [ -n "${20:-}" ] && echo "${20}"
}

# kx_wine_users STATE: the entries of the commands that use the environment
# and still run, one path a line; entries of ended commands are removed.
# Under the environment's lock.
kx_wine_users() {
  local entry pid start
  for entry in "$1"/users/*; do
    [ -f "$entry" ] || continue
    pid=${entry##*/}
    start=$(kx_proc_start "$pid") || start=""
    if [ -n "$start" ] && [ "$start" = "$(head -n 1 "$entry")" ]; then
      echo "$entry"
    else
      rm -f "$entry"
    fi
  done
}

# kx_wine_use STATE PID [WHAT]: the command PID uses the environment (WHAT:
# what it runs there, e.g. a sample's name) until kx_wine_release. With a
# WHAT, false (and nothing noted) when a command that still runs already
# noted the same WHAT: one sample of a name at a time.
kx_wine_use() {
  local state=$1 pid=$2 what=${3:-} start
  start=$(kx_proc_start "$pid") || return 1
  mkdir -p "$state/users"
  (
    flock 9
    if [ -n "$what" ]; then
      local entry
      for entry in $(kx_wine_users "$state"); do
        [ "$(sed -n 2p "$entry")" != "$what" ] || exit 1
      done
    fi
    printf '%s\n%s\n' "$start" "$what" >"$state/users/$pid"
  ) 9>"$state/lock"
}

# kx_wine_release STATE PID: the command PID no longer uses the
# environment; when no other command does and ./kx started it, it is
# stopped (within the lock, so that a command that comes meanwhile finds it
# stopped and starts it anew).
kx_wine_release() {
  local state=$1 pid=$2
  [ -f "$state/users/$pid" ] || return 0
  (
    flock 9
    rm -f "$state/users/$pid"
    [ -z "$(kx_wine_users "$state")" ] || exit 0
    [ -f "$state/kx-started" ] || exit 0
    kx_wine_stop "$state"
    rm -f "$state/kx-started"
  ) 9>"$state/lock"
}

# kx_wine_using STATE: what the commands that use the environment run, one
# line each: "PID WHAT".
kx_wine_using() {
  local entry
  [ -d "$1/users" ] || return 0
  (
    flock 9
    for entry in $(kx_wine_users "$1"); do
      echo "${entry##*/} $(sed -n 2p "$entry")"
    done
  ) 9>"$1/lock"
}

# kx_wine_prepare STATE: idempotent and safe to call from parallel test runs.
# What it starts while a ./kx command uses the environment is ./kx's to stop.
kx_wine_prepare() {
  local state=$1
  mkdir -p "$state/home" "$state/locale"
  (
    flock 9
    # Whether what starts here is ./kx's: asked only while no mark is made
    # (every test program's start comes here).
    local starts=0
    if [ ! -f "$state/kx-started" ] && [ -n "$(kx_wine_users "$state")" ]; then starts=1; fi
    if [ ! -d "$state/locale/ja_JP.UTF-8" ]; then
      localedef -i ja_JP -f UTF-8 "$state/locale/ja_JP.UTF-8" >/dev/null 2>&1 || true
      [ -d "$state/locale/ja_JP.UTF-8" ] || { echo "wine-env: localedef failed (is 'locales' installed?)" >&2; exit 1; }
    fi
    # ALSA has no null sequencer: Wine's MIDI part, which DirectMusic starts,
    # finds none and ALSA prints "open /dev/snd/seq failed" (harmless; the
    # sound output is the null PCM device; see the README).
    if [ ! -f "$state/home/.asoundrc" ]; then
      printf 'pcm.!default { type null }\nctl.!default { type hw card 0 }\n' >"$state/home/.asoundrc"
    fi
    if [ -z "${KX_DISPLAY:-}" ] && ! kx_xvfb_alive "$state"; then
      if [ "$starts" = 1 ]; then touch "$state/kx-started"; fi
      kx_xvfb_start "$state" || exit 1
    fi
    if [ "$starts" = 1 ] && ! kx_wine_running "$state"; then touch "$state/kx-started"; fi
    kx_wine_export "$state"
    mkdir -p "$WINEPREFIX"
    # A running server for this prefix makes this a no-op.
    setsid wineserver -p </dev/null >/dev/null 2>&1 9>&- || true
    if [ "$(cat "$state/prefix.ready" 2>/dev/null)" != "$kx_wine_prefix_version" ]; then
      kx_wine_prefix_setup "$state" || exit 1
      echo "$kx_wine_prefix_version" >"$state/prefix.ready"
    fi
  ) 9>"$state/lock"
}

# kx_wine_running STATE: true when a process of the environment's Wine runs
# (its wineserver, its services or a program): one whose environment names
# its prefix.
kx_wine_running() {
  grep -qszxF "WINEPREFIX=$1/prefix" /proc/[0-9]*/environ
}

# kx_wine_stop STATE: ends the environment's Wine processes and its Xvfb, and
# returns once the wineserver has gone (within 10 s).
kx_wine_stop() {
  local state=$1
  kx_wine_export "$state"
  wineserver -k 2>/dev/null || true
  timeout 10 wineserver -w 2>/dev/null || true
  if [ -f "$state/xvfb.pid" ]; then
    kill "$(cat "$state/xvfb.pid")" 2>/dev/null || true
    rm -f "$state/xvfb.pid" "$state/display"
  fi
}
